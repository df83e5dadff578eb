# The Windows packages: a ZIP of the programs with a short README, and an installer made by
# CPack's NSIS generator (Debian's nsis) with a Start-menu entry for each desktop program and an
# uninstaller. Included
# from the top-level CMakeLists.txt in the Windows build only; the Debian package is made by
# packaging/CMakeLists.txt.
set(WRENSET_COMPONENT wrenset)
install(TARGETS wrenset-cli RUNTIME DESTINATION . COMPONENT ${WRENSET_COMPONENT})
if(TARGET wrenset)
    install(TARGETS wrenset RUNTIME DESTINATION . COMPONENT ${WRENSET_COMPONENT})
endif()
if(TARGET wrenset-commission)
    install(TARGETS wrenset-commission RUNTIME DESTINATION . COMPONENT ${WRENSET_COMPONENT})
endif()
# README.txt with CR LF line ends, which every Notepad shows as lines.
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT ${WRENSET_COMPONENT})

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
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/README.txt)
set(CPACK_NSIS_DISPLAY_NAME Wrenset)
set(CPACK_NSIS_PACKAGE_NAME Wrenset)
set(CPACK_NSIS_MUI_ICON ${WRENSET_ICO})
set(CPACK_NSIS_MUI_UNIICON ${WRENSET_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME wrenset.exe)
# The Start-menu entries: the desktop programs, each under its window's title.
set(CPACK_PACKAGE_EXECUTABLES wrenset Wrenset)
if(TARGET wrenset-commission)
    list(APPEND CPACK_PACKAGE_EXECUTABLES wrenset-commission "Wrenset Commissioning")
endif()

# Windows Defender Firewall lets nothing in to a program on a network it calls public, as a
# direct cable to a unit is ("unidentified"): the unit's request to UDP 67 and the probe's answer
# to 10001 would never arrive. The installer (run as administrator) lets them in for each program
# and the uninstaller takes the rules away; a rule made earlier under the same name is replaced.
set(WRENSET_FIREWALLED_PROGRAMS wrenset-cli.exe)
if(TARGET wrenset)
    list(APPEND WRENSET_FIREWALLED_PROGRAMS wrenset.exe)
endif()
if(TARGET wrenset-commission)
    list(APPEND WRENSET_FIREWALLED_PROGRAMS wrenset-commission.exe)
endif()
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "")
foreach(program IN LISTS WRENSET_FIREWALLED_PROGRAMS)
    set(rule "netsh advfirewall firewall delete rule name=\"Wrenset ${program}\" dir=in")
    string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS
           "  nsExec::ExecToLog '${rule}'\n"
           "  nsExec::ExecToLog 'netsh advfirewall firewall add rule name=\"Wrenset ${program}\" dir=in action=allow"
           " protocol=UDP localport=67,10001 program=\"$INSTDIR\\${program}\" profile=any enable=yes'\n")
    string(APPEND CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "  nsExec::ExecToLog '${rule}'\n")
endforeach()
# The installer says so in its progress list; its first page, the README, tells of the rules too.
# "a and b", "a, b and c".
set(programs ${WRENSET_FIREWALLED_PROGRAMS})
list(POP_BACK programs last)
list(JOIN programs ", " programs)
if(programs)
    string(APPEND programs " and ")
endif()
string(APPEND programs ${last})
string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS
       "  DetailPrint \"Windows Defender Firewall: UDP ports 67 and 10001 let in for ${programs}\"\n")
# The commands above reach the installer's script exactly as written here.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
