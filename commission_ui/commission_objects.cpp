// The program's one static object.
#include "commission_ui/commission_app.h"

CCommissionApp theApp;
