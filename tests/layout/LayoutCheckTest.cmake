# Runs the layout check over small trees written here, each breaking one rule (or none), and
# checks that it refuses each and names the file that breaks the rule:
#   cmake -DCHECK=<CheckLayout.cmake> -DWORK=<scratch folder> [-DWIDGETS_DIR=...] -P LayoutCheckTest.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "CHECK and WORK must be set")
endif()

set(failed 0)
set(passed 0)

# write(<tree> <path> <line>...): a source file of the given lines.
function(write tree path)
  list(JOIN ARGN "\n" text)
  file(WRITE "${WORK}/${tree}/${path}" "${text}\n")
endfunction()

# A tree that keeps every rule: views include models and widgets, a view file in a model folder
# uses widgets, arrows run one way.
function(write_sound tree)
  write(${tree} src/pelorin/kit/Clock.hpp "#pragma once")
  write(${tree} src/pelorin/workspace/Model.hpp "#pragma once" "#include \"pelorin/kit/Clock.hpp\"" "#include <QObject>")
  write(${tree} src/pelorin/workspace/SettingsView.cpp "#include \"pelorin/workspace/Model.hpp\"" "#include <QLabel>")
  write(${tree} src/pelorin/library/Grid.cpp "#include \"pelorin/workspace/Model.hpp\"" "#include <QWidget>")
  write(${tree} src/pelorin/tools/Info.cpp "#include \"pelorin/library/Grid.hpp\"")
endfunction()

# expect(<tree> <pass|fail> [text]): runs the check; a failure must name `text`.
function(expect tree outcome)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${tree} -DWIDGETS_DIR=${WIDGETS_DIR} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
  set(ok OFF)
  if(outcome STREQUAL "pass" AND result EQUAL 0)
    set(ok ON)
  elseif(outcome STREQUAL "fail" AND NOT result EQUAL 0)
    string(FIND "${said}" "${ARGN}" at)
    if(at GREATER -1)
      set(ok ON)
    endif()
  endif()
  if(ok)
    math(EXPR passed "${passed} + 1")
    set(passed ${passed} PARENT_SCOPE)
    message(STATUS "ok: ${tree}")
  else()
    math(EXPR failed "${failed} + 1")
    set(failed ${failed} PARENT_SCOPE)
    message(STATUS "FAILED: ${tree} expected ${outcome} ${ARGN}, got (${result}): ${said}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")

write_sound(sound)
expect(sound pass)

# library → tools → develop → library: a circle of three folders, named at each of its arrows.
write_sound(circle)
write(circle src/pelorin/library/Page.cpp "#include \"pelorin/tools/Info.hpp\"")
write(circle src/pelorin/develop/Canvas.cpp "#include \"pelorin/library/Grid.hpp\"")
write(circle src/pelorin/tools/Compare.cpp "#include \"pelorin/develop/Canvas.hpp\"")
expect(circle fail "src/pelorin/develop/Canvas.cpp includes pelorin/library/Grid.hpp: develop and library include each other in a circle")
expect(circle fail "src/pelorin/library/Page.cpp includes pelorin/tools/Info.hpp: library and tools include each other in a circle")

# Two model folders that use each other.
write_sound(pair)
write(pair src/pelorin/previews/Cache.cpp "#include \"pelorin/workspace/Model.hpp\"")
write(pair src/pelorin/workspace/Export.cpp "#include \"pelorin/previews/Cache.hpp\"")
expect(pair fail "src/pelorin/previews/Cache.cpp includes pelorin/workspace/Model.hpp: previews and workspace include each other in a circle")

# A widget in a model file, by plain name and by module path.
write_sound(widget)
write(widget src/pelorin/workspace/Export.cpp "#include <QLabel>")
expect(widget fail "src/pelorin/workspace/Export.cpp includes QLabel: only a view file")
write_sound(module)
write(module src/pelorin/previews/Cache.hpp "#include <QtWidgets/QScrollArea>")
expect(module fail "src/pelorin/previews/Cache.hpp includes QtWidgets/QScrollArea: only a view file")

# 801 lines.
write_sound(long)
string(REPEAT "int x;\n" 801 body)
file(WRITE "${WORK}/long/src/pelorin/kit/Long.cpp" "${body}")
expect(long fail "src/pelorin/kit/Long.cpp: 801 lines (at most 800)")

# A folder the build would not pick up.
write_sound(unlisted)
write(unlisted src/pelorin/gallery/Wall.cpp "#include \"pelorin/kit/Clock.hpp\"")
expect(unlisted fail "src/pelorin/gallery/Wall.cpp: the folder gallery is in neither list")

file(REMOVE_RECURSE "${WORK}")
message("LayoutCheckTest: ${passed} passed, ${failed} failed")
if(failed GREATER 0)
  message(FATAL_ERROR "the layout check let a broken tree through or named the wrong file")
endif()
