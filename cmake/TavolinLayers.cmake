# The source folders as build targets: one static library per folder, a portable part and a
# Win32 part where the folder has both. A folder's headers are visible only to the targets
# that link it, so an include that runs up the layers (app -> ui -> library and settings ->
# common) does not compile: there is no include path on which the header could be found.
#
# Each folder's headers are reached through forwarding headers in the build tree
# (<build>/layers/<name>/<folder>/X.h holds `#include "<source>/X.h"`): the folder prefix of
# the includes ("library/clsIconLibrary.h") stays as it is in the code, and no include path
# names the shared src/ root, through which every folder would be visible to every other.

# tavolin_layer_headers(<folder> <out-var>): makes the forwarding headers of src/<folder>
# (every *.h there, found again at each build, so a new header needs no list) and sets
# <out-var> to the include root that holds them.
function(tavolin_layer_headers folder out_var)
  string(REPLACE "/" "_" name "${folder}")
  set(root "${CMAKE_BINARY_DIR}/layers/${name}")
  get_filename_component(source_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/${folder}" ABSOLUTE)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${source_dir}" "${source_dir}/*.h")
  file(GLOB stale RELATIVE "${root}/${folder}" "${root}/${folder}/*.h")
  foreach(header IN LISTS stale)
    if(NOT header IN_LIST headers)
      file(REMOVE "${root}/${folder}/${header}")
    endif()
  endforeach()
  foreach(header IN LISTS headers)
    # CONFIGURE rewrites a file only when its text changes, so a new configure rebuilds
    # nothing.
    file(CONFIGURE OUTPUT "${root}/${folder}/${header}"
         CONTENT "#pragma once\n#include \"${source_dir}/${header}\"\n" @ONLY)
  endforeach()
  set(${out_var} "${root}" PARENT_SCOPE)
endfunction()

# tavolin_add_layer(<target> <folder> <sources>...): the static library of src/<folder> (or
# of its Win32 part) with the folder's headers on its public include path. Link what it
# uses with target_link_libraries(<target> PRIVATE ...): a layer passes on none of its own
# dependencies, so each target names every folder it includes.
function(tavolin_add_layer target folder)
  add_library(${target} STATIC ${ARGN})
  tavolin_layer_headers("${folder}" root)
  target_include_directories(${target} PUBLIC "${root}")
  if(TARGET tavolin_options)
    target_link_libraries(${target} PRIVATE tavolin_options)
  endif()
endfunction()
