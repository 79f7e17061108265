# The source folders as build targets: one static library per folder, a portable part and a
# Win32 part where the folder has both. Every target includes from the one root src/, as
# "library/clsIconLibrary.h"; which folder may include or link which is the table of
# src/layers.txt, held by the test `Layering` (tests/layering), not by the include paths.

# tavolin_add_layer(<target> <folder> <sources>...): the static library of src/<folder> (or
# of its Win32 part). A target named without `_win` is portable. Link what it uses with
# target_link_libraries(<target> PRIVATE ...), PUBLIC where its own headers include it.
function(tavolin_add_layer target folder)
  add_library(${target} STATIC ${ARGN})
  get_filename_component(source_root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src" ABSOLUTE)
  target_include_directories(${target} PUBLIC "${source_root}")
  if(TARGET tavolin_options)
    target_link_libraries(${target} PRIVATE tavolin_options)
  endif()
endfunction()
