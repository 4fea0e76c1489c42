# The application's folders (src/pelorin), read by the build (src/pelorin/CMakeLists.txt) and by
# the layout check (CheckLayout.cmake), so that both sort a file the same way.
#
# A subsystem's folder holds its models and its views: a file named *View, *Sheet, *Canvas or
# *Bar builds into pelorin-views, every other file into pelorin-models (no QtWidgets there).
# The page folders hold views only: everything in them builds into pelorin-views. A new folder is
# added to one of the two lists; the layout check refuses a folder in neither.
set(PELORIN_MODEL_FOLDERS kit workspace previews account cloud memories upload square timeline)
set(PELORIN_VIEW_FOLDERS library develop tools widgets app)
set(PELORIN_VIEW_NAMES "(View|Sheet|Canvas|Bar)\\.(cpp|hpp)$")
