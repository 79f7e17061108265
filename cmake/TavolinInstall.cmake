# The one list of the files that make up the installed program and where each goes. Every
# way of getting Tavolin takes its files from here, through cmake --install:
#
#   component linux      lib/tavolin/Tavolin.exe, the launcher bin/tavolin and its manual page
#                        share/man/man1/tavolin.1.gz, the desktop entry
#                        share/applications/tavolin.desktop and the icon at every size the
#                        hicolor theme has a folder for (scripts/install.sh, the .deb);
#   component linux-doc  share/doc/tavolin/LICENSE and THIRD-PARTY-NOTICES.txt
#                        (scripts/install.sh);
#   component deb        share/doc/tavolin/copyright, Debian's machine-readable copyright file
#                        (the .deb, which carries it instead of the linux-doc files);
#   component windows    Tavolin.exe, LICENSE.txt (CR LF) and THIRD-PARTY-NOTICES.txt at the
#                        top (the zip and the MSI).
#
# linux and linux-doc make the default install (cmake --install DIR --prefix PREFIX); deb
# and windows are installed only by name (--component deb, --component windows).
#
# The includer sets TAVOLIN_INSTALL_EXE (the program's file, or a generator expression for
# it) and TAVOLIN_INSTALL_NOTICES (the notices file, or empty to have them written here from
# the MinGW-w64 packages' copyright files); TAVOLIN_INSTALL_TARGET names the program's target
# when it is built here, so that --strip strips it.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(tavolin_install_dir ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(tavolin_source_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(tavolin_files ${CMAKE_BINARY_DIR}/installed-files)

# The sizes Tavolin's icon is drawn at that the hicolor theme has folders for; 20 and 40,
# which Windows asks for, are in Tavolin.ico alone: the desktop would never find them.
set(TAVOLIN_HICOLOR_SIZES 16 24 32 48 64 128 256)

set(tavolin_generated)
set(icon_script ${tavolin_source_root}/resources/make_icon.py)
foreach(size IN LISTS TAVOLIN_HICOLOR_SIZES)
  set(png ${tavolin_files}/icons/${size}x${size}/tavolin.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${tavolin_files}/icons/${size}x${size}
                     COMMAND Python3::Interpreter ${icon_script} --png ${size} ${png}
                     DEPENDS ${icon_script} VERBATIM)
  list(APPEND tavolin_generated ${png})
endforeach()

# The launcher's manual page, compressed as Debian's policy asks (no name or date inside, so
# the same page makes the same file).
set(manual ${tavolin_files}/tavolin.1.gz)
add_custom_command(OUTPUT ${manual}
                   COMMAND gzip -9 -n -c ${tavolin_source_root}/packaging/linux/tavolin.1 > ${manual}
                   DEPENDS ${tavolin_source_root}/packaging/linux/tavolin.1)
list(APPEND tavolin_generated ${manual})

if(NOT TAVOLIN_INSTALL_NOTICES)
  set(TAVOLIN_INSTALL_NOTICES ${tavolin_files}/THIRD-PARTY-NOTICES.txt)
  set(copyrights /usr/share/doc/mingw-w64-x86-64-dev/copyright
                 /usr/share/doc/gcc-mingw-w64-base/copyright
                 /usr/share/doc/libz-mingw-w64-dev/copyright)
  set(notices_script ${tavolin_source_root}/packaging/windows/make_notices.py)
  add_custom_command(OUTPUT ${TAVOLIN_INSTALL_NOTICES}
                     COMMAND Python3::Interpreter ${notices_script} ${TAVOLIN_INSTALL_NOTICES}
                             ${copyrights}
                     DEPENDS ${notices_script} ${copyrights} VERBATIM)
  list(APPEND tavolin_generated ${TAVOLIN_INSTALL_NOTICES})
endif()

# Debian's copyright file, from the same sources as the notices; only the .deb needs it, so
# only the deb target makes it.
set(tavolin_copyright ${tavolin_files}/copyright)
set(copyright_script ${tavolin_source_root}/packaging/linux/make_copyright.py)
set(copyright_sources /usr/share/doc/mingw-w64-x86-64-dev/copyright
                      /usr/share/doc/gcc-mingw-w64-base/copyright
                      /usr/share/doc/libz-mingw-w64-dev/copyright)
add_custom_command(OUTPUT ${tavolin_copyright}
                   COMMAND Python3::Interpreter ${copyright_script} ${tavolin_copyright}
                           ${tavolin_source_root}/LICENSE ${copyright_sources}
                   DEPENDS ${copyright_script} ${tavolin_source_root}/LICENSE
                           ${tavolin_source_root}/packaging/windows/make_notices.py
                           ${copyright_sources}
                   VERBATIM)
add_custom_target(tavolin_deb_files DEPENDS ${tavolin_copyright})

# Windows users open LICENSE.txt with Notepad, by its extension, in CR LF.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tavolin_source_root}/LICENSE)
file(READ ${tavolin_source_root}/LICENSE licence)
file(CONFIGURE OUTPUT ${tavolin_files}/LICENSE.txt CONTENT "${licence}" @ONLY NEWLINE_STYLE CRLF)

# Everything the install takes that the build makes, made by a plain build (all) too.
add_custom_target(tavolin_install_files ALL DEPENDS ${tavolin_generated})

# --- component linux
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
# Wine runs Tavolin.exe; the system never does, so it is not marked executable.
if(TAVOLIN_INSTALL_TARGET)
  install(TARGETS ${TAVOLIN_INSTALL_TARGET} RUNTIME DESTINATION lib/tavolin COMPONENT linux
          PERMISSIONS ${readable})
else()
  install(FILES ${TAVOLIN_INSTALL_EXE} DESTINATION lib/tavolin RENAME Tavolin.exe COMPONENT linux
          PERMISSIONS ${readable})
endif()
install(PROGRAMS ${tavolin_source_root}/packaging/linux/tavolin DESTINATION bin COMPONENT linux)
foreach(size IN LISTS TAVOLIN_HICOLOR_SIZES)
  install(FILES ${tavolin_files}/icons/${size}x${size}/tavolin.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT linux)
endforeach()
install(FILES ${manual} DESTINATION share/man/man1 COMPONENT linux)
# The entry names the launcher by the full path it is installed at (the prefix given to
# cmake --install, or the package's), which is known only when installing.
install(CODE "set(TAVOLIN_ENTRY_TEMPLATE \"${tavolin_source_root}/packaging/linux/tavolin.desktop\")
set(TAVOLIN_ENTRY_OUTPUT \"${tavolin_files}/entry/tavolin.desktop\")"
        COMPONENT linux)
install(SCRIPT ${tavolin_install_dir}/TavolinDesktopEntry.cmake COMPONENT linux)

# --- component linux-doc
install(FILES ${tavolin_source_root}/LICENSE ${TAVOLIN_INSTALL_NOTICES}
        DESTINATION share/doc/tavolin COMPONENT linux-doc)

# --- component deb
install(FILES ${tavolin_copyright} DESTINATION share/doc/tavolin COMPONENT deb EXCLUDE_FROM_ALL)

# --- component windows
if(TAVOLIN_INSTALL_TARGET)
  install(TARGETS ${TAVOLIN_INSTALL_TARGET} RUNTIME DESTINATION . COMPONENT windows
          EXCLUDE_FROM_ALL)
else()
  install(PROGRAMS ${TAVOLIN_INSTALL_EXE} DESTINATION . RENAME Tavolin.exe COMPONENT windows
          EXCLUDE_FROM_ALL)
endif()
install(FILES ${tavolin_files}/LICENSE.txt ${TAVOLIN_INSTALL_NOTICES} DESTINATION .
        COMPONENT windows EXCLUDE_FROM_ALL)
