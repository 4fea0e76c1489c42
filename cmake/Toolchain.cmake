# Faster builds when the tools are present: ccache for compiling, mold for linking.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=mold)
  check_cxx_source_compiles("int main() { return 0; }" PELORIN_HAS_MOLD)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(PELORIN_HAS_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# A program records only the libraries it calls into. Without this, linking a helper library
# (test fixtures that write HEIF files, say) would make every program that links it load that
# library's dependencies at each start, used or not.
add_link_options(LINKER:--as-needed)
