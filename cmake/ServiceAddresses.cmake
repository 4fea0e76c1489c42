# The cloud service addresses a build talks to. The defaults are reserved ".test" names that
# resolve nowhere on a real network: the tests and scripts/try-cloud map them to loopback inside
# their own network namespace, so the binary under test is the one a user builds. A build for a
# real service sets these cache values.
set(PELORIN_SERVICE_URL "https://api.pelorin.test" CACHE STRING
  "Service base address: an HTTPS origin without port, path or trailing slash")
set(PELORIN_IMAGE_HOST_1 "img1.pelorin.test" CACHE STRING "First image host")
set(PELORIN_IMAGE_HOST_2 "img2.pelorin.test" CACHE STRING "Second image host")
set(PELORIN_STORAGE_HOST_SUFFIX ".objects.pelorin.test" CACHE STRING
  "Host suffix of the object storage behind presigned upload addresses (begins with a dot)")

set(_host_name "[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*")
if(NOT PELORIN_SERVICE_URL MATCHES "^https://(${_host_name})$")
  message(FATAL_ERROR "PELORIN_SERVICE_URL must be https:// and a lower-case host name, nothing more")
endif()
string(REGEX REPLACE "^https://" "" PELORIN_SERVICE_HOST "${PELORIN_SERVICE_URL}")
foreach(_host ${PELORIN_IMAGE_HOST_1} ${PELORIN_IMAGE_HOST_2})
  if(NOT _host MATCHES "^${_host_name}$")
    message(FATAL_ERROR "Image host '${_host}' is not a lower-case host name")
  endif()
endforeach()
if(NOT PELORIN_STORAGE_HOST_SUFFIX MATCHES "^\\.${_host_name}$")
  message(FATAL_ERROR "PELORIN_STORAGE_HOST_SUFFIX must begin with a dot and be a lower-case domain")
endif()

# The application's bundle identifier: the keychain keeps the signed-in session under
# "<bundle id>.session".
set(PELORIN_BUNDLE_ID "app.pelorin.desktop" CACHE STRING
  "Bundle identifier (names the keychain item of the signed-in session)")
if(NOT PELORIN_BUNDLE_ID MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "PELORIN_BUNDLE_ID must be a reverse-DNS name such as app.pelorin.desktop")
endif()

# Certificate authorities the client trusts for the service besides the system's own, for a
# service behind a private authority: a PEM file read at configure time and built into the
# program. Empty: the system's authorities only.
set(PELORIN_SERVICE_CA_FILE "" CACHE FILEPATH
  "PEM file of extra certificate authorities trusted for the service (optional)")
set(PELORIN_SERVICE_CA_PEM "")
if(PELORIN_SERVICE_CA_FILE)
  file(READ "${PELORIN_SERVICE_CA_FILE}" PELORIN_SERVICE_CA_PEM)
  if(NOT PELORIN_SERVICE_CA_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "PELORIN_SERVICE_CA_FILE holds no PEM certificate")
  endif()
  if(PELORIN_SERVICE_CA_PEM MATCHES "\\)PEM\"")
    message(FATAL_ERROR "PELORIN_SERVICE_CA_FILE cannot be embedded as it is")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PELORIN_SERVICE_CA_FILE}")
endif()
