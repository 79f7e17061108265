# Run by the deb target (cmake -P): BUILD the build folder, SOURCE the source tree, VERSION
# the package's version, MAINTAINER, DPKG_DEB and OUTPUT, the .deb to write. The tests run it
# with an older VERSION to have a package to upgrade from.
cmake_minimum_required(VERSION 3.25)
get_filename_component(stage "${OUTPUT}.tree" ABSOLUTE)
file(REMOVE_RECURSE "${stage}")

# Dated by the last commit, so that the same commit makes the same package (a tree that is
# not a git checkout is dated now, unless SOURCE_DATE_EPOCH says otherwise).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${SOURCE} log -1 --format=%ct OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    string(TIMESTAMP epoch "%s" UTC)
  endif()
endif()

# The files: the install rule's, as installed under /usr (strip dates the program's header
# by SOURCE_DATE_EPOCH too).
foreach(component linux deb)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} SOURCE_DATE_EPOCH=${epoch}
                          ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr --strip
                          --component ${component}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "cmake --install --component ${component} failed: ${status}")
  endif()
endforeach()
execute_process(COMMAND date -u -R -d @${epoch} OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE)

# A native package's changelog, compressed as Debian's policy asks.
set(doc ${stage}/usr/share/doc/tavolin)
file(WRITE ${stage}.changelog
     "tavolin (${VERSION}) unstable; urgency=medium\n\n  * Tavolin ${VERSION}.\n\n"
     " -- ${MAINTAINER}  ${date}\n")
execute_process(COMMAND gzip -9 -n -c ${stage}.changelog OUTPUT_FILE ${doc}/changelog.gz
                RESULT_VARIABLE status)
file(REMOVE ${stage}.changelog)
if(status)
  message(FATAL_ERROR "gzip failed: ${status}")
endif()
file(CHMOD ${doc}/changelog.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The control file and the checksums of every file, with the size dpkg reports.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT files)
set(md5sums "")
set(kib 0)
foreach(f IN LISTS files)
  file(MD5 ${stage}/${f} sum)
  string(APPEND md5sums "${sum}  ${f}\n")
  file(SIZE ${stage}/${f} size)
  math(EXPR kib "${kib} + (${size} + 1023) / 1024")
endforeach()
file(MAKE_DIRECTORY ${stage}/DEBIAN)
file(WRITE ${stage}/DEBIAN/md5sums "${md5sums}")
file(READ ${SOURCE}/packaging/linux/control.in control)
string(CONFIGURE "${control}" control @ONLY)
file(WRITE ${stage}/DEBIAN/control "${control}")
file(CHMOD ${stage}/DEBIAN/md5sums ${stage}/DEBIAN/control
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD_RECURSE ${stage} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND find ${stage} -exec touch -h -d @${epoch} {} +)

execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
                        ${DPKG_DEB} --root-owner-group -Zxz --build ${stage} ${OUTPUT}
                OUTPUT_QUIET RESULT_VARIABLE status)
file(REMOVE_RECURSE "${stage}")
if(status)
  message(FATAL_ERROR "dpkg-deb failed: ${status}")
endif()
