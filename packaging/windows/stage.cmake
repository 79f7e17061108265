# cmake -DBUILD=DIR -DPREFIX=FOLDER -DSOURCE_DIR=DIR -P stage.cmake: the install rule's
# component windows, stripped, in FOLDER (emptied first), as the zip and the installers hold
# it; Tavolin.exe's header is dated by the release's date (source_date.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
tavolin_source_date(epoch "${SOURCE_DIR}")
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
                        ${CMAKE_COMMAND} --install "${BUILD}" --component windows
                        --prefix "${PREFIX}" --strip
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --component windows: ${status}")
endif()
