# The Windows packages: a ZIP of the two programs with a short README, and an installer made by
# CPack's NSIS generator (Debian's nsis) with a Start-menu entry and an uninstaller. Included
# from the top-level CMakeLists.txt in the Windows build only; the Debian package is made by
# packaging/CMakeLists.txt.
set(WRENSET_COMPONENT wrenset)
install(TARGETS wrenset-cli RUNTIME DESTINATION . COMPONENT ${WRENSET_COMPONENT})
if(TARGET wrenset)
    install(TARGETS wrenset RUNTIME DESTINATION . COMPONENT ${WRENSET_COMPONENT})
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt DESTINATION . COMPONENT ${WRENSET_COMPONENT})

set(CPACK_PACKAGE_NAME Wrenset)
set(CPACK_PACKAGE_VENDOR Wrenset)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gives one network device its IPv4 settings over BOOTP and checks it answers")
set(CPACK_PACKAGE_FILE_NAME Wrenset-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Wrenset)
set(CPACK_COMPONENTS_ALL ${WRENSET_COMPONENT})
# One archive (with a top folder of its name) and one installer holding the one component.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
# The installer's first page shows the README instead of a licence.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt)
set(CPACK_NSIS_DISPLAY_NAME Wrenset)
set(CPACK_NSIS_PACKAGE_NAME Wrenset)
set(CPACK_NSIS_MUI_ICON ${WRENSET_ICO})
set(CPACK_NSIS_MUI_UNIICON ${WRENSET_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME wrenset.exe)
# The Start-menu entry: the desktop program, under its window's title.
set(CPACK_PACKAGE_EXECUTABLES wrenset Wrenset)
include(CPack)
