# One of the two installers from Tavolin.wxs, as the release target makes them and the tests
# make older and same-version ones:
#
#   cmake -DSCOPE=perMachine|perUser -DVERSION=X.Y.Z -DSOURCE=DIR -DICON=Tavolin.ico
#         -DOUTPUT=Tavolin.msi [-DWIXL=wixl] [-DMSIBUILD=msibuild] -P msi.cmake
#
# DIR holds the installed program's files (cmake --install --component windows). wixl finds
# files only by paths relative to the folder it runs in: it runs in DIR's parent, where the
# icon is copied.
foreach(name SCOPE VERSION SOURCE ICON OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "msi.cmake needs -D${name}=...")
  endif()
endforeach()
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION ${VERSION} is not the three numbers Windows Installer compares")
endif()
math(EXPR next "${CMAKE_MATCH_3} + 1")
set(next_version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${next}")
if(NOT WIXL)
  set(WIXL wixl)
endif()
if(NOT MSIBUILD)
  set(MSIBUILD msibuild)
endif()

get_filename_component(source "${SOURCE}" ABSOLUTE)
get_filename_component(work "${source}" DIRECTORY)
get_filename_component(folder "${source}" NAME)
get_filename_component(output "${OUTPUT}" ABSOLUTE)
file(COPY_FILE "${ICON}" "${work}/Tavolin.ico" ONLY_IF_DIFFERENT)
file(REMOVE "${output}")

function(run)
  # The tables' strings are written in the code page of wixl's and msibuild's locale.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINDOWS_LANGUAGE=ja ${ARGN}
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${output}")
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

run(${WIXL} -a x64 -D Scope=${SCOPE} -D Version=${VERSION} -D NextVersion=${next_version}
    -D SourceDir=${folder} -D IconFile=Tavolin.ico -o "${output}"
    ${CMAKE_CURRENT_LIST_DIR}/Tavolin.wxs)
run(${MSIBUILD} "${output}" -i ${CMAKE_CURRENT_LIST_DIR}/_ForceCodepage.idt)
