# The Debian package, made by the deb target (and the release target) with dpkg-deb from the
# installed tree: cmake --install's components linux and deb under /usr, then the control
# file, the md5sums and the changelog that dpkg and Debian's policy ask for. Nothing else:
# dpkg's triggers of the packages that own the desktop and icon caches refresh them.
#
#   tavolin_<version>_amd64.deb in the build folder
find_program(TAVOLIN_DPKG_DEB NAMES dpkg-deb)
if(NOT TAVOLIN_DPKG_DEB)
  message(STATUS "No dpkg-deb (Debian's package dpkg): no deb target")
  return()
endif()

# The packager named in the control file and the changelog: the last commit's author, unless
# set.
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 "--format=%an <%ae>"
                OUTPUT_VARIABLE last_author OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT last_author)
  set(last_author "The Tavolin Authors <tavolin@localhost>")
endif()
set(TAVOLIN_DEB_MAINTAINER "${last_author}" CACHE STRING "The .deb's Maintainer field")

set(TAVOLIN_DEB ${CMAKE_BINARY_DIR}/tavolin_${PROJECT_VERSION}_amd64.deb)
add_custom_target(
  deb
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
          -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${TAVOLIN_DEB_MAINTAINER}"
          -DDPKG_DEB=${TAVOLIN_DPKG_DEB} -DOUTPUT=${TAVOLIN_DEB}
          -P ${CMAKE_SOURCE_DIR}/cmake/TavolinDebBuild.cmake
  DEPENDS Tavolin tavolin_install_files tavolin_deb_files
  COMMENT "Building tavolin_${PROJECT_VERSION}_amd64.deb"
  VERBATIM)
if(TARGET release)
  add_dependencies(release deb)
endif()
