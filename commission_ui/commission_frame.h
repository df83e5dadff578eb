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
#include "commission_ui/list_model.h"
#include "commission_ui/serve_dlg.h"
#include "commission_ui/serving_run.h"
#include "commission_ui/unit_dlg.h"
#include "commission_ui/unit_faults_dlg.h"
#include "framework/events_pane.h"
#include "framework/filter_bar.h"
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
    void OnFilterChanged();
    void OnSortNext();
    void OnSortReverse();
    void OnProblemsFirst();

    // A list's rows as its control asks for them, from its model.
    class ModelRows : public CListRows {
    public:
        ModelRows(CCommissionFrame& frame, ListModel& model, CListCtrl& list)
            : m_frame(frame), m_model(model), m_list(list) {}
        std::string CellText(int item, int column) const override;
        void OnColumnClick(int column) override;
        void OnSelectionChanged() override;

    private:
        CCommissionFrame& m_frame;
        ListModel& m_model;
        CListCtrl& m_list;
    };

    // Starts reading a units file on a thread of its own, the window answering meanwhile; its
    // units are taken (and served, with `serve`) once it is read.
    void LoadUnits(const std::string& path, bool serve);
    // The read's units (read with `defaults`) become the list; false, its faults shown and the list kept as it was, when
    // it could not be read or has faults.
    bool TakeUnitsRead(const std::string& path, UnitsRead file, const UnitDefaults& defaults);
    // The list becomes `units`: its rows and the heard marks shown again, and a run serves it from
    // now on without a pause, the units listed before with the same settings keeping their state.
    void ChangeUnits(std::vector<UnitSettings> units);
    // The Units list's rows made again: each unit's settings, and its state and reason from the
    // last look. For a change of the list itself; a look redraws only the units it changed.
    void ShowUnitRows();
    // The units of these indexes as the last look has them: each row redrawn where it is, or the
    // view made again if one moves in it or in or out of the filter.
    void RedrawUnits(const std::vector<int>& changed);
    // A unit's row: its settings, its state and reason from the last look, and what its requests
    // said of it.
    ListRow UnitRow(std::size_t index) const;
    void RedrawAllUnits();
    // The list shows its model's view again, `selected` (a model index, -1 for none) selected.
    static void ShowView(const ListModel& model, CListCtrl& list, int selected);
    // The model index of the list's selected row, -1 for none.
    static int SelectedRow(const ListModel& model, const CListCtrl& list);
    void SortList(ListModel& model, CListCtrl& list, int column, bool ascending);
    void FitUnitColumns();
    // The columns where `row` has a text longer than any before fitted to it.
    static void FitWiderColumns(CListCtrl& list, std::vector<std::size_t>& columnChars, const ListRow& row);
    // A line of what happens: on standard error, as the command line prints it, and in the
    // Events pane.
    void Tell(const std::string& line);
    // The selected unit's state and full reason, for the status bar; empty for none.
    std::string SelectedUnitText() const;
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

    CFilterBar m_filter;
    CListCtrl m_unitsList;
    CListCtrl m_heardList;
    CEventsPane m_events;
    ListModel m_unitRows;
    ListModel m_heardRows;
    ModelRows m_unitRowsSource{*this, m_unitRows, m_unitsList};
    ModelRows m_heardRowsSource{*this, m_heardRows, m_heardList};
    // The most characters of a cell in each column of the Units list, which its width fits.
    std::vector<std::size_t> m_unitColumnChars;
    std::vector<std::size_t> m_heardColumnChars;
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
