// Resource and command identifiers.
#pragma once

inline constexpr int IDR_MAINFRAME = 128;  // the menu, the title string and the icon
inline constexpr int IDD_PARAMETERS = 102;
inline constexpr int IDD_ABOUTBOX = 130;  // also the command of Help > About

inline constexpr int IDC_STATIC = -1;
inline constexpr int IDC_IP_ADDRESS = 1000;
inline constexpr int IDC_SUBNET_MASK = 1001;
inline constexpr int IDC_DEFAULT_GATEWAY = 1003;
inline constexpr int IDC_HARDWARE_ADDRESS = 1004;

inline constexpr int ID_ADMIN_CONFIGURE = 32769;
inline constexpr int ID_ADMIN_VERIFY = 32770;
inline constexpr int ID_ADMIN_EXIT = 32771;

// The desktop commissioning program's.
inline constexpr int IDR_COMMISSION = 129;  // its menu and title; the icon is IDR_MAINFRAME's family
inline constexpr int IDD_UNIT = 140;
inline constexpr int IDD_SERVE = 141;
inline constexpr int IDD_UNIT_FAULTS = 142;

inline constexpr int IDC_UNIT_NAME = 1100;
inline constexpr int IDC_UNIT_HARDWARE = 1101;
inline constexpr int IDC_UNIT_ADDRESS = 1102;
inline constexpr int IDC_UNIT_MASK = 1103;
inline constexpr int IDC_UNIT_GATEWAY = 1104;
inline constexpr int IDC_UNIT_COMMUNITY = 1105;
inline constexpr int IDC_SERVE_INTERFACE = 1110;
inline constexpr int IDC_SERVE_VERIFY = 1111;
inline constexpr int IDC_SERVE_COMMUNITY = 1112;
inline constexpr int IDC_SERVE_MASK = 1113;
inline constexpr int IDC_SERVE_GATEWAY = 1114;
inline constexpr int IDC_UNIT_FAULTS_TEXT = 1120;

inline constexpr int ID_FILE_OPEN_UNITS = 32800;
inline constexpr int ID_FILE_SAVE_UNITS = 32801;
inline constexpr int ID_FILE_EXPORT_REPORT = 32802;
inline constexpr int ID_FILE_EXIT = 32803;
inline constexpr int ID_UNIT_ADD = 32810;
inline constexpr int ID_UNIT_EDIT = 32811;
inline constexpr int ID_UNIT_REMOVE = 32812;
inline constexpr int ID_UNIT_ADD_HEARD = 32813;
inline constexpr int ID_UNIT_PROBE_AGAIN = 32814;
inline constexpr int ID_SERVE_SETTINGS = 32820;
inline constexpr int ID_SERVE_START = 32821;
inline constexpr int ID_SERVE_STOP = 32822;
inline constexpr int ID_VIEW_SORT_NEXT = 32830;
inline constexpr int ID_VIEW_SORT_REVERSE = 32831;
inline constexpr int ID_VIEW_PROBLEMS_FIRST = 32832;
// Sent by the Units list's filter bar on each change, from no menu.
inline constexpr int ID_VIEW_FILTER_CHANGED = 32833;
