# The Windows release that the release target makes (packaging/windows): the zip unpacked and
# run, with each build; the installer installed, upgraded, started and removed in a copy of
# the test prefix; the icon file checked against its generator. The installer is built from one WiX source whichever compiler built the
# program, so its case runs with the GCC build only.
if(TAVOLIN_E2E_PYTHON AND TAVOLIN_RELEASE_ZIP)
  set(windows_packaging_script ${CMAKE_CURRENT_SOURCE_DIR}/run_windows_packaging.py)
  set(windows_packaging_msi)
  if(TAVOLIN_WIXL)
    set(windows_packaging_msi --msi ${TAVOLIN_RELEASE_MSI})
  endif()
  add_test(NAME packaging.release
           COMMAND ${TAVOLIN_E2E_PYTHON} ${windows_packaging_script} --case zip
                   --source ${CMAKE_SOURCE_DIR} --exe $<TARGET_FILE:Tavolin>
                   --version ${PROJECT_VERSION} --zip ${TAVOLIN_RELEASE_ZIP}
                   ${windows_packaging_msi} --probe $<TARGET_FILE:e2e_probe>
                   --artifacts ${CMAKE_BINARY_DIR}/packaging-artifacts)
  set_tests_properties(packaging.release PROPERTIES TIMEOUT 60 LABELS packaging)
  if(TAVOLIN_WIXL AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_test(NAME packaging.installer
             COMMAND ${TAVOLIN_E2E_PYTHON} ${windows_packaging_script} --case msi
                     --source ${CMAKE_SOURCE_DIR} --zip ${TAVOLIN_RELEASE_ZIP}
                     --msi ${TAVOLIN_RELEASE_MSI} --msi-version ${TAVOLIN_MSI_VERSION}
                     --wixl ${TAVOLIN_WIXL} --probe $<TARGET_FILE:e2e_probe>
                     --artifacts ${CMAKE_BINARY_DIR}/packaging-artifacts)
    set_tests_properties(packaging.installer PROPERTIES TIMEOUT 120 LABELS packaging)
  endif()
  # The icon file against its generator does not depend on the compiler either.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_test(NAME packaging.icon COMMAND ${TAVOLIN_E2E_PYTHON} ${windows_packaging_script}
                                         --case icon --source ${CMAKE_SOURCE_DIR})
    set_tests_properties(packaging.icon PROPERTIES TIMEOUT 60 LABELS packaging)
  endif()
endif()
