// The commissioning window: the Units list above, the Heard list below, the status bar, and the
// commands of its menu. Serving runs on a thread of its own (ServingRun); what it reports comes
// back as posted calls, so nothing here is touched by that thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commission/io/units_reread.h"
#include "commission_ui/command_line.h"
#include "commission_ui/heard_table.h"
#include "commission_ui/serve_dlg.h"
#include "commission_ui/serving_run.h"
#include "commission_ui/unit_dlg.h"
#include "commission_ui/unit_faults_dlg.h"
#include "framework/frame_wnd.h"
#include "framework/list_ctrl.h"
#include "framework/status_bar.h"

class CCommissionFrame : public CFrameWnd {
public:
    explicit CCommissionFrame(const CommissionOptions& options);

    // The options' units file and --serve, once the window is shown.
    void StartFromOptions(const CommissionOptions& options);
    // The keyboard starts in the Units list; Tab goes on to Heard.
    void FocusUnits() { m_unitsList.SetFocus(); }

protected:
    static const MessageMap& ClassMessageMap();
    const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
    void OnOpenUnits();
    void OnSaveUnits();
    void OnExportReport();
    void OnExit();
    void OnAddUnit();
    void OnEditUnit();
    void OnRemoveUnit();
    void OnAddHeard();
    void OnProbeAgain();
    void OnServeSettings();
    void OnStart();
    void OnStop();
    void OnDestroy();

    // Starts reading a units file on a thread of its own, the window answering meanwhile; its
    // units are taken (and served, with `serve`) once it is read.
    void LoadUnits(const std::string& path, bool serve);
    // The read's units (read with `defaults`) become the list; false, its faults shown and the list kept as it was, when
    // it could not be read or has faults.
    bool TakeUnitsRead(const std::string& path, UnitsRead file, const UnitDefaults& defaults);
    // The list becomes `units`: its rows and the heard marks shown again, and a run serves it from
    // now on without a pause, the units listed before with the same settings keeping their state.
    void ChangeUnits(std::vector<UnitSettings> units);
    // The Units list's rows: each unit's settings, and its state and reason from the last look.
    void ShowUnitRows();
    // Those rows only: their state and reason changed, or what their requests said of them.
    void ShowUnitRowsChanged(const std::vector<int>& positions);
    void ShowUnitRow(int position);
    // Shows the unit dialog; true once it closed with OK (the unit in m_unitDlg).
    bool AskUnit(const UnitFields& fields, int editing);
    // A new unit's fields: the first unit's mask and gateway (the Serve defaults in an empty list),
    // the next free address.
    UnitFields NewUnitFields() const;
    bool StartServing();
    // Ends the run, if any, without a word; true if there was one.
    bool EndRun();
    void StopServing();
    void TakeEvent(const CommissionEvent& event);
    void TakeView(const ServerView& view);
    void ShowHeardRow(int index);
    void ShowStatus();
    void ShowFault(const std::string& text);

    CListCtrl m_unitsList;
    CListCtrl m_heardList;
    CStatusBar m_statusBar;
    CUnitDlg m_unitDlg;
    CServeDlg m_serveDlg;
    CUnitFaultsDlg m_faultsDlg;

    std::vector<UnitSettings> m_units;
    std::string m_unitsPath;
    // The file the list was read from or last saved to, to be saved in its form; none before one
    // is opened or saved.
    std::optional<UnitsFileKept> m_unitsFile;
    // The version of m_unitsPath read or written last: one changed since is not saved over.
    FileStamp m_unitsStamp;
    // The file last refused for rows without a mask or gateway: given them in Serve > Settings,
    // it is read again.
    std::string m_pathLackingDefaults;
    UnitsReread m_loading;
    HeardTable m_heard;
    std::unique_ptr<ServingRun> m_run;
    // Each run's calls carry its number: those of a run that was stopped are let go.
    int m_runNumber = 0;
    std::optional<ServerView> m_view;  // the last look at the current or last run, every unit
    std::string m_endReport;           // the report of the last run, as it ended
};
