# The Windows release that the release target makes (packaging/windows): the zip unpacked and
# run, with each build, and made again from the same commit to the same bytes; each installer
# installed, upgraded, started and removed in a copy of the test prefix; the icon file checked
# against its generator. The installers are built from one WiX source whichever compiler built
# the program, so their cases run with the GCC build only.
if(TAVOLIN_E2E_PYTHON AND TAVOLIN_RELEASE_ZIP)
  set(windows_packaging_script ${CMAKE_CURRENT_SOURCE_DIR}/run_windows_packaging.py)
  set(windows_packaging_msis)
  if(TAVOLIN_RELEASE_MSI)
    set(windows_packaging_msis --msi ${TAVOLIN_RELEASE_MSI} --user-msi ${TAVOLIN_RELEASE_USER_MSI})
  endif()
  add_test(NAME packaging.release
           COMMAND ${TAVOLIN_E2E_PYTHON} ${windows_packaging_script} --case zip
                   --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR}
                   --cpack ${CMAKE_CPACK_COMMAND} --exe $<TARGET_FILE:Tavolin>
                   --version ${PROJECT_VERSION} --zip ${TAVOLIN_RELEASE_ZIP}
                   ${windows_packaging_msis} --probe $<TARGET_FILE:e2e_probe>
                   --artifacts ${CMAKE_BINARY_DIR}/packaging-artifacts)
  set_tests_properties(packaging.release PROPERTIES TIMEOUT 60 LABELS packaging)
  if(TAVOLIN_RELEASE_MSI AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Each runs about ten installs and uninstalls under Wine: 20 to 40 s here.
    foreach(scope IN ITEMS perMachine perUser)
      string(TOLOWER ${scope} name)
      add_test(NAME packaging.installer.${name}
               COMMAND ${TAVOLIN_E2E_PYTHON} ${windows_packaging_script} --case msi
                       --scope ${scope} --source ${CMAKE_SOURCE_DIR} --zip ${TAVOLIN_RELEASE_ZIP}
                       --version ${PROJECT_VERSION}
                       ${windows_packaging_msis} --msi-version ${TAVOLIN_MSI_VERSION}
                       --wixl ${TAVOLIN_WIXL} --msibuild ${TAVOLIN_MSIBUILD}
                       --probe $<TARGET_FILE:e2e_probe>
                       --artifacts ${CMAKE_BINARY_DIR}/packaging-artifacts)
      set_tests_properties(packaging.installer.${name} PROPERTIES TIMEOUT 180 LABELS packaging)
    endforeach()
  endif()
  # The icon file against its generator does not depend on the compiler either.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_test(NAME packaging.icon COMMAND ${TAVOLIN_E2E_PYTHON} ${windows_packaging_script}
                                         --case icon --source ${CMAKE_SOURCE_DIR})
    set_tests_properties(packaging.icon PROPERTIES TIMEOUT 60 LABELS packaging)
  endif()
endif()
