// The unit dialog: a unit's six fields, checked on OK as a line of the units file is, and against
// the list's other units. It stays open, the fault shown, until they pass or the user cancels.
#pragma once

#include <vector>

#include "commission_ui/units_text.h"
#include "framework/dialog.h"

class CUnitDlg : public CDialog {
public:
    CUnitDlg();

    // The fields shown first; the list the unit joins; the unit's position in it when editing, -1
    // when adding.
    void Prepare(const UnitFields& fields, const std::vector<UnitSettings>& units, int editing);
    // After IDOK: the unit as read.
    const UnitSettings& Unit() const { return m_unit; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    UnitFields m_fields;
    const std::vector<UnitSettings>* m_units = nullptr;
    int m_editing = -1;
    UnitSettings m_unit;
};
