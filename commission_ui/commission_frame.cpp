/*
 * The commissioning program's main window: a Units list, a Heard list of port-67 requests, an
 * Events pane and a two-pane status bar, driven by menu commands. A units file is read off the
 * window's thread, and its result is posted back to TakeUnitsRead. TakeUnitsRead either shows the
 * file's faults or replaces the list through ChangeUnits, the single path for every list change.
 * Serving is a ServingRun whose events and views come back through PostCall. Each is dropped
 * unless its run number still equals m_runNumber, which EndRun bumps. m_view holds the latest look
 * at the served list and feeds the rows, the counts and the report.
 */
#include "commission_ui/commission_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commission/event_text.h"
#include "commission/io/list_separator.h"
#include "commission/probe_again.h"
#include "commission/io/report_file.h"
#include "commission/unit_fault_text.h"
#include "commission/units_file.h"
#include "commission/io/units_file_input.h"
#include "commission_ui/next_address.h"
#include "commission_ui/unit_list_row.h"
#include "commission_ui/unit_rows.h"
#include "framework/file_dialog.h"
#include "output/line_output.h"
#include "res/resource.h"
#include "net/hardware_address_text.h"

namespace {

// A spreadsheet's "Unicode text" export is a .txt of tab-separated rows, which the units file reads.
constexpr char kUnitsFilter[] = "Units files (*.csv;*.txt)|*.csv;*.txt|All files (*)|*";
constexpr char kReportFilter[] = "CSV files (*.csv)|*.csv|All files (*)|*";

struct Column {
    const char* heading;
    int widthChars;
};
// Each width is given to InsertColumn in characters, and the headings' order is the column order.
constexpr Column kUnitColumns[] = {{"Name", 16},    {"Hardware Address", 18}, {"IP Address", 14},
                                   {"Subnet Mask", 15}, {"Gateway", 14},     {"Protocol", 8},
                                   {"State", 16},   {"Reason", 40},           {"Vendor Class", 16},
                                   {"Host Name", 16}};
constexpr Column kHeardColumnsShown[] = {{"Hardware Address", 18}, {"Kind", 22}, {"Vendor Class", 16},
                                         {"Host Name", 16},        {"Interface", 10}, {"Count", 7},
                                         {"Last Seen", 10},        {"Listed", 16}};

// The Events pane's lines: a day's serving of many units, bounded.
constexpr std::size_t kEventLinesKept = 5000;

// A row that lacks a mask or gateway which Serve > Settings could give all rows at once.
bool LacksDefault(const UnitFault& fault) {
    // Only these two fault kinds can be cured by Serve > Settings. One such fault in a file is
    // enough to offer the hint and remember the path.
    return fault.kind == UnitFaultKind::kNoMask || fault.kind == UnitFaultKind::kNoGateway;
}

// For example, 3 configured and 2 active out of 10 units gives "3 of 10 configured, 2 active".
std::string CountsText(int configured, int active, std::size_t units) {
    return std::to_string(configured) + " of " + std::to_string(units) + " configured, " + std::to_string(active) +
           " active";
}

}  // namespace

// The serve dialog takes the command line's choice before anything else. A file given with --units
// is then read with those options' mask and gateway defaults, since LoadUnits takes them from
// m_serveDlg.
CCommissionFrame::CCommissionFrame(const CommissionOptions& options)
    : m_unitRows(UnitColumnOrders()), m_heardRows(HeardColumnOrders()) {
    m_serveDlg.m_choice = options.serve;
    LoadFrame(IDR_COMMISSION);
    m_filter.Create(this, "Fil&ter:", "&Problems only", ID_VIEW_FILTER_CHANGED);
    m_unitsList.Create(this, "U&nits", ID_UNIT_EDIT, &m_unitRowsSource);
    m_heardList.Create(this, "&Heard on UDP port 67", ID_UNIT_ADD_HEARD, &m_heardRowsSource);
    m_events.Create(this, "&Events", kEventLinesKept);
    for (int i = 0; i < static_cast<int>(std::size(kUnitColumns)); ++i) {
        m_unitsList.InsertColumn(i, kUnitColumns[i].heading, kUnitColumns[i].widthChars);
    }
    for (int i = 0; i < static_cast<int>(std::size(kHeardColumnsShown)); ++i) {
        m_heardList.InsertColumn(i, kHeardColumnsShown[i].heading, kHeardColumnsShown[i].widthChars);
    }
    // The counts, and the selected unit's state and whole reason, which a tooltip gives only to
    // the mouse.
    m_statusBar.Create(this, 2);
    // Shown once here, so the status bar is filled before any file is read or any run starts.
    ShowStatus();
}

const MessageMap& CCommissionFrame::ClassMessageMap() {
    // Each command ID maps to its handler, and unmatched messages go to the base frame's map. The
    // Destroy entry ends the run and waits for the read before the window goes.
    static const MessageMapEntry entries[] = {
        {WindowMessage::Command, ID_FILE_OPEN_UNITS, Handler(&CCommissionFrame::OnOpenUnits)},
        {WindowMessage::Command, ID_FILE_SAVE_UNITS, Handler(&CCommissionFrame::OnSaveUnits)},
        {WindowMessage::Command, ID_FILE_EXPORT_REPORT, Handler(&CCommissionFrame::OnExportReport)},
        {WindowMessage::Command, ID_FILE_EXIT, Handler(&CCommissionFrame::OnExit)},
        {WindowMessage::Command, ID_UNIT_ADD, Handler(&CCommissionFrame::OnAddUnit)},
        {WindowMessage::Command, ID_UNIT_EDIT, Handler(&CCommissionFrame::OnEditUnit)},
        {WindowMessage::Command, ID_UNIT_REMOVE, Handler(&CCommissionFrame::OnRemoveUnit)},
        {WindowMessage::Command, ID_UNIT_ADD_HEARD, Handler(&CCommissionFrame::OnAddHeard)},
        {WindowMessage::Command, ID_UNIT_PROBE_AGAIN, Handler(&CCommissionFrame::OnProbeAgain)},
        {WindowMessage::Command, ID_SERVE_SETTINGS, Handler(&CCommissionFrame::OnServeSettings)},
        {WindowMessage::Command, ID_SERVE_START, Handler(&CCommissionFrame::OnStart)},
        {WindowMessage::Command, ID_SERVE_STOP, Handler(&CCommissionFrame::OnStop)},
        {WindowMessage::Command, ID_VIEW_SORT_NEXT, Handler(&CCommissionFrame::OnSortNext)},
        {WindowMessage::Command, ID_VIEW_SORT_REVERSE, Handler(&CCommissionFrame::OnSortReverse)},
        {WindowMessage::Command, ID_VIEW_PROBLEMS_FIRST, Handler(&CCommissionFrame::OnProblemsFirst)},
        {WindowMessage::Command, ID_VIEW_FILTER_CHANGED, Handler(&CCommissionFrame::OnFilterChanged)},
        {WindowMessage::Destroy, 0, Handler(&CCommissionFrame::OnDestroy)},
    };
    static const MessageMap map{&CFrameWnd::ClassMessageMap(), entries};
    return map;
}

void CCommissionFrame::StartFromOptions(const CommissionOptions& options) {
    // Without --units nothing is read. A --serve given without --units was already refused when
    // the command line was read.
    if (options.unitsPath.empty()) {
        return;
    }
    LoadUnits(options.unitsPath, options.serveAtOnce);
}

void CCommissionFrame::ShowFault(const std::string& text) {
    // The Events pane gets the escaped text, while the message box shows it as given.
    Tell(EscapeControlCharacters(text));
    MessageBox(text);
}

void CCommissionFrame::LoadUnits(const std::string& path, bool serve) {
    // Only one read runs at a time. A second file is refused rather than queued, and the current
    // list stays.
    if (m_loading.Busy()) {
        ShowFault("The units file " + path + " is not read: another is still being read.");
        return;
    }
    // The command's reader: a FIFO or a device is refused rather than waited on, and a file that
    // changes while it is read is not taken. A "-" is a file of that name here: the window has no
    // standard input to read. The read ends before the window goes (OnDestroy).
    const UnitDefaults defaults = m_serveDlg.m_choice.defaults;
    const auto over = [this, path, serve, defaults] {
        // The work is posted rather than done in over, so it runs through the window's queue of
        // calls. Take then yields the result, and serving starts only if the list was taken.
        PostCall([this, path, serve, defaults] {
            std::optional<UnitsRead> read = m_loading.Take();
            if (read && TakeUnitsRead(path, std::move(*read), defaults) && serve) {
                StartServing();
            }
        });
    };
    // The file's lines are kept, for Save to write them back as the user wrote them.
    m_loading.Start(path, defaults, StandardInputName::kNone, over, KeepLayout::kYes);
    // Pane 0 shows the read until TakeUnitsRead or a later ShowStatus replaces it.
    m_statusBar.SetPaneText(0, "Reading the units file " + path);
}

bool CCommissionFrame::TakeUnitsRead(const std::string& path, UnitsRead file, const UnitDefaults& defaults) {
    // A file that cannot be read leaves the list, its file and any run as they were.
    if (!file.cannotRead.empty()) {
        ShowFault("Cannot read the units file " + path + ": " + file.cannotRead);
        ShowStatus();
        return false;
    }
    if (!file.faults.empty()) {
        std::string shown = "The units file has faults; nothing is served.";
        const bool lacksDefaults = std::any_of(file.faults.begin(), file.faults.end(), LacksDefault);
        if (lacksDefaults) {
            shown += "\nGive the rows a mask and gateway in Serve > Settings, and the file is read again with them.";
        }
        shown += "\n";
        // Each grouped fault line goes both to the Events pane, escaped, and to the faults dialog
        // as it is.
        for (const std::string& fault : GroupedFaultLines(file.name, file.faults)) {
            Tell(EscapeControlCharacters(fault));
            shown += "\n" + fault;
        }
        // Remembered only when a default would help, so that OnServeSettings rereads this file
        // after the mask or gateway changes. A faulty file with no such fault clears it.
        m_pathLackingDefaults = lacksDefaults ? path : std::string();
        m_faultsDlg.m_text = std::move(shown);
        m_faultsDlg.DoModal();
        ShowStatus();
        return false;
    }
    // A good read clears the path, so a later settings change does not reread a file that was
    // already taken.
    m_pathLackingDefaults.clear();
    m_unitsPath = path;
    // The file's form and lines are kept beside the units and the defaults they were read with,
    // for Save to write the file back. The stamp lets Save notice that another program changed the
    // file.
    m_unitsFile = UnitsFileKept{file.form, std::move(file.layout), file.units, defaults};
    m_unitsStamp = file.stamp;
    ChangeUnits(std::move(file.units));
    return true;
}

void CCommissionFrame::ChangeUnits(std::vector<UnitSettings> units) {
    if (m_run != nullptr) {
        // Served on: the rows keep what the server keeps, until its first look at the new list.
        if (m_view) {
            // Done before ReplaceUnits and before m_units is replaced, because the states are
            // carried from the old list to the new one and both lists are needed.
            CarryUnitStates(m_units, units, m_view->progress, m_view->reasons);
        }
        m_run->ReplaceUnits(units);
    } else {
        // The last run's states belong to the list it served.
        m_view.reset();
    }
    m_units = std::move(units);
    ShowUnitRows();
    // Only the Heard rows whose listed state changed with the new list are redrawn.
    for (const int changed : m_heard.MarkListed(m_units)) {
        ShowHeardRow(changed);
    }
    ShowStatus();
}

bool CCommissionFrame::StartServing() {
    // An empty list is refused before any run is ended, so a run already going carries on.
    if (m_units.empty()) {
        ShowFault("There are no units to serve: open a units file or add a unit.");
        return false;
    }
    // An earlier run is ended first, which is how Serve > Settings restarts with a new choice. If
    // this run then fails to start, nothing is served.
    EndRun();
    // Each run gets a fresh number, and its callbacks compare it with m_runNumber. For example,
    // when run 3 ends, EndRun makes m_runNumber 4, and run 3's queued views and events do nothing.
    // The next run then gets 5.
    const int number = ++m_runNumber;
    auto run = std::make_unique<ServingRun>(
        [this](std::function<void()> call) { PostCall(std::move(call)); },
        [this, number](const CommissionEvent& event) {
            if (number == m_runNumber) {
                TakeEvent(event);
            }
        },
        [this, number](const ServerView& view) {
            if (number == m_runNumber) {
                TakeView(view);
            }
        });
    const ServeChoice& choice = m_serveDlg.m_choice;
    if (const std::string fault = run->Start(choice, m_units); !fault.empty()) {
        ShowFault("Cannot serve: " + fault);
        return false;
    }
    // The run is kept only once it has started.
    m_run = std::move(run);
    // The rows show this run's states from its first look on.
    m_view.reset();
    const std::size_t count = m_units.size();
    // The line names the unit count, then the interface when one was chosen, then the verify mode
    // unless it is none.
    Tell("Serving " + std::to_string(count) + (count == 1 ? " unit" : " units") + " on UDP port 67" +
         (choice.interfaceName.empty() ? "" : ", interface " + EscapeControlCharacters(choice.interfaceName)) +
         (choice.verify == VerifyMode::kNone ? "" : std::string("; verifying by ") + VerifyModeText(choice.verify)));
    ShowStatus();
    return true;
}

bool CCommissionFrame::EndRun() {
    if (m_run == nullptr) {
        return false;
    }
    m_run->Stop();
    // The report is taken before the run is destroyed, so Export can still write it after
    // stopping.
    m_endReport = m_run->ReportCsv();
    m_run.reset();
    // The calls the ended run left in the queue are let go.
    ++m_runNumber;
    return true;
}

void CCommissionFrame::StopServing() {
    if (EndRun()) {
        // The run's last look stands as its end: a unit that has not finished now shows why.
        if (m_view) {
            // Marking the last look as ended lets each unfinished row show why it stopped, without
            // a new look from the server.
            m_view->ended = true;
            RedrawAllUnits();
        }
        Tell("Stopped serving");
        ShowStatus();
    }
}

void CCommissionFrame::TakeEvent(const CommissionEvent& event) {
    // Only these kinds, and any event that carries a request, reach the Events pane. Every event
    // still goes to the Heard model below.
    if (event.kind == EventKind::kSendFailed || event.kind == EventKind::kNoAddressHere || event.request ||
        event.kind == EventKind::kConfigured || event.kind == EventKind::kActive ||
        event.kind == EventKind::kNotActive || event.kind == EventKind::kAlreadyConfigured ||
        event.kind == EventKind::kAddressInUse || event.kind == EventKind::kHeardLeftOut ||
        event.kind == EventKind::kProbingAgain) {
        Tell(EventText(event));
    }
    // The count before the event, so the status bar is redrawn only when this event changed how
    // many addresses were not shown.
    const std::uint64_t notShown = m_heard.NotShown();
    // A new row is marked as it is made: nothing here goes over every row.
    const int row = m_heard.TakeEvent(event);
    if (row >= 0) {
        ShowHeardRow(row);
        // A listed unit's request may say its vendor class and host name.
        const bool saysWho = event.request->vendorClass[0] != '\0' || event.request->hostName[0] != '\0';
        // A Units row is redrawn only when the request names itself and its address is listed,
        // which makes the position 0 or more.
        if (const int position = saysWho ? m_heard.ListedPosition(row) : -1; position >= 0) {
            RedrawUnits({position});
        }
    }
    if (m_heard.NotShown() != notShown) {
        ShowStatus();
    }
}

void CCommissionFrame::TakeView(const ServerView& view) {
    // A look from before the run took the list's last change is of units the list no longer holds.
    if (m_run != nullptr && view.unitsVersion == m_run->UnitsVersion()) {
        if (!m_view) {
            m_view.emplace();
        }
        RedrawUnits(TakeLook(*m_view, view));
        if (view.change) {
            Tell(UnitsListChangeText(*view.change, static_cast<int>(m_units.size())));
        }
    }
    // Unlisted addresses are taken from every look, stamped with the wall-clock time the look
    // arrives.
    for (const int changed : m_heard.TakeUnlisted(view.unlisted, std::chrono::system_clock::now())) {
        ShowHeardRow(changed);
    }
    // The run ended by itself: its wait failed, or its interface could not be opened again.
    if (view.ended && EndRun()) {
        ShowFault(view.end == LoopEnd::kReopenFailed
                      ? "Serving ended: UDP port 67 could not be opened again on " + m_serveDlg.m_choice.interfaceName
                      : std::string("Serving ended: waiting for requests failed: ") + std::strerror(view.error));
    }
    ShowStatus();
}

void CCommissionFrame::ShowStatus() {
    const std::size_t count = m_units.size();
    // The counts are 0 until a run's first look.
    const int configured = m_view ? m_view->configured : 0;
    const int active = m_view ? m_view->active : 0;
    std::string text;
    // Order of cases: a live run, then a stopped run's last look, then an empty list, then a list
    // not yet served.
    if (m_run != nullptr) {
        const std::string& name = m_serveDlg.m_choice.interfaceName;
        text = "Serving on " + (name.empty() ? std::string("all interfaces") : name) + ": " +
               CountsText(configured, active, count);
    } else if (m_view) {
        text = "Stopped: " + CountsText(configured, active, count);
    } else if (count == 0) {
        text = "No units: open a units file or add a unit";
    } else {
        text = std::to_string(count) + (count == 1 ? " unit" : " units") +
               (m_unitsPath.empty() ? std::string() : " from " + m_unitsPath) + "; not serving";
    }
    // The unlisted addresses not shown are added to whichever text was chosen.
    if (const std::uint64_t notShown = m_heard.NotShown(); notShown > 0) {
        text += "; " + std::to_string(notShown) + " more unlisted " + (notShown == 1 ? "address" : "addresses") +
                " heard, not shown";
    }
    m_statusBar.SetPaneText(0, text);
    // Pane 1 holds the selected unit's state and whole reason.
    m_statusBar.SetPaneText(1, SelectedUnitText());
}

void CCommissionFrame::OnOpenUnits() {
    CFileDialog dialog(TRUE, "csv", m_unitsPath, kUnitsFilter);
    if (dialog.DoModal() == IDOK) {
        // Opening a file from the dialog never starts serving.
        LoadUnits(dialog.GetPathName(), false);
    }
}

void CCommissionFrame::OnSaveUnits() {
    CFileDialog dialog(FALSE, "csv", m_unitsPath.empty() ? "units.csv" : m_unitsPath, kUnitsFilter);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // Rows another program wrote to the file since it was read would be lost.
    if (FileStamp now; !m_unitsPath.empty() && ReportIsUnitsFile(dialog.GetPathName(), m_unitsPath) &&
                       StampOfPath(m_unitsPath, now) && now != m_unitsStamp) {
        ShowFault("The units file " + m_unitsPath +
                  " changed since it was read, and is not written over: open it again, or save under another name.");
        return;
    }
    // Written in the form of the file the list came from; a list made in the window gets the
    // separator the user's spreadsheet splits at.
    UnitsFileKept file =
        m_unitsFile ? *m_unitsFile : NewUnitsFile(TextForm{LocaleListSeparator(), TextEncoding::kUtf8, false});
    // The copies are changed by the save and kept only after the write succeeds, so a failed write
    // leaves the list and its file as they were.
    std::vector<UnitSettings> units = m_units;
    if (const int error = WriteReportFile(dialog.GetPathName(), UnitsFileSaved(file, units)); error != 0) {
        ShowFault("Cannot write " + dialog.GetPathName() + ": " + ReportFileErrorText(error));
        return;
    }
    // The units' lines are the saved file's, for the next save to find their rows.
    m_units = std::move(units);
    m_unitsFile = std::move(file);
    m_unitsPath = dialog.GetPathName();
    // If the new file's stamp cannot be taken, the stamp is cleared.
    if (!StampOfPath(m_unitsPath, m_unitsStamp)) {
        m_unitsStamp = {};
    }
    ShowStatus();
}

void CCommissionFrame::OnExportReport() {
    // m_view exists from a run's first look and stays after stopping, so a stopped run can still
    // be reported.
    if (!m_view) {
        ShowFault("There is no report yet: start serving first.");
        return;
    }
    CFileDialog dialog(FALSE, "csv", "report.csv", kReportFilter);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The units file is protected even while nothing differs between it and the report's path
    // except their spelling, as far as ReportIsUnitsFile tells.
    if (!m_unitsPath.empty() && ReportIsUnitsFile(dialog.GetPathName(), m_unitsPath)) {
        ShowFault("The report is not written to " + dialog.GetPathName() +
                  ": that is the units file, and the report would overwrite the list of units.");
        return;
    }
    // Made now, not at every look: a report of 10,000 units is a megabyte.
    const std::string report = m_run != nullptr ? m_run->ReportCsv() : m_endReport;
    if (const int error = WriteReportFile(dialog.GetPathName(), report); error != 0) {
        ShowFault("Cannot write the report " + dialog.GetPathName() + ": " + ReportFileErrorText(error));
        return;
    }
    Tell("Report written to " + EscapeControlCharacters(dialog.GetPathName()));
}

void CCommissionFrame::OnExit() { DestroyWindow(); }

bool CCommissionFrame::AskUnit(const UnitFields& fields, int editing) {
    m_unitDlg.Prepare(fields, m_units, editing);
    return m_unitDlg.DoModal() == IDOK;
}

UnitFields CCommissionFrame::NewUnitFields() const {
    UnitFields fields;
    const UnitDefaults& defaults = m_serveDlg.m_choice.defaults;
    fields.mask = defaults.subnetMask ? AddressText(*defaults.subnetMask) : std::string();
    fields.gateway = defaults.gateway ? AddressText(*defaults.gateway) : std::string();
    // With units already listed, the first unit's mask and gateway win over the defaults, and the
    // address is NextFreeAddress's suggestion when it has one. An empty list keeps the defaults
    // and leaves the address blank.
    if (!m_units.empty()) {
        const UnitFields first = FieldsOf(m_units.front());
        fields.mask = first.mask;
        fields.gateway = first.gateway;
        if (const std::optional<Ipv4Net> next = NextFreeAddress(m_units)) {
            fields.address = AddressText(*next);
        }
    }
    return fields;
}

void CCommissionFrame::OnAddUnit() {
    if (AskUnit(NewUnitFields(), -1)) {
        std::vector<UnitSettings> units = m_units;
        units.push_back(m_unitDlg.Unit());
        ChangeUnits(std::move(units));
        // The new unit is last in m_units, and ViewIndex finds its row in the sorted view.
        m_unitsList.SetSelectionMark(m_unitRows.ViewIndex(m_units.size() - 1));
    }
}

void CCommissionFrame::OnEditUnit() {
    // selected is an index into m_units and is checked against its size before use.
    const int selected = SelectedRow(m_unitRows, m_unitsList);
    if (selected < 0 || selected >= static_cast<int>(m_units.size())) {
        MessageBox("Select a unit in the Units list first.");
        return;
    }
    if (AskUnit(FieldsOf(m_units[static_cast<std::size_t>(selected)]), selected)) {
        std::vector<UnitSettings> units = m_units;
        units[static_cast<std::size_t>(selected)] = m_unitDlg.Unit();
        // Still the unit of its row in the file: Save rewrites only the cells edited.
        units[static_cast<std::size_t>(selected)].line = m_units[static_cast<std::size_t>(selected)].line;
        ChangeUnits(std::move(units));
        m_unitsList.SetSelectionMark(m_unitRows.ViewIndex(static_cast<std::size_t>(selected)));
    }
}

void CCommissionFrame::OnRemoveUnit() {
    const int selected = SelectedRow(m_unitRows, m_unitsList);
    if (selected < 0 || selected >= static_cast<int>(m_units.size())) {
        MessageBox("Select a unit in the Units list first.");
        return;
    }
    std::vector<UnitSettings> units = m_units;
    // Removing the unit goes through ChangeUnits like any other change, so a run going is given
    // the shorter list too.
    units.erase(units.begin() + selected);
    ChangeUnits(std::move(units));
}

void CCommissionFrame::OnAddHeard() {
    const int selected = SelectedRow(m_heardRows, m_heardList);
    const auto& rows = m_heard.Rows();
    if (selected < 0 || selected >= static_cast<int>(rows.size())) {
        MessageBox("Select a request in the Heard list first.");
        return;
    }
    const HeardRow& row = rows[static_cast<std::size_t>(selected)];
    // A listed address would make a second unit with the same hardware address.
    if (!row.listed.empty()) {
        MessageBox(HardwareAddressText(row.hardwareAddress.data()) + " is listed already.");
        return;
    }
    UnitFields fields = NewUnitFields();
    fields.hardware = HardwareAddressText(row.hardwareAddress.data());
    // The name the unit gave itself is the likeliest one the user would type.
    fields.name = row.hostName;
    if (AskUnit(fields, -1)) {
        std::vector<UnitSettings> units = m_units;
        units.push_back(m_unitDlg.Unit());
        ChangeUnits(std::move(units));
    }
}

void CCommissionFrame::OnProbeAgain() {
    const int selected = SelectedRow(m_unitRows, m_unitsList);
    if (selected < 0 || selected >= static_cast<int>(m_units.size())) {
        MessageBox("Select a unit in the Units list first.");
        return;
    }
    // The unit's hardware address text names it in the messages below.
    const std::string unit = UnitSettingsTexts(m_units[static_cast<std::size_t>(selected)])
        [static_cast<std::size_t>(UnitColumn::kHardware)];
    if (m_run == nullptr) {
        ShowFault(unit + " is not probed again: nothing is being served (Serve > Start).");
        return;
    }
    // The run number is captured, so an answer that arrives after this run ended shows nothing.
    // kProbing is the accepted answer and needs no message.
    const int number = m_runNumber;
    m_run->ProbeAgain(selected, [this, number, unit](ProbeAgainResult result) {
        if (number == m_runNumber && result != ProbeAgainResult::kProbing) {
            ShowFault(unit + " is not probed again: " + ProbeAgainRefusalText(result) + ".");
        }
    });
}

void CCommissionFrame::OnServeSettings() {
    // The defaults before the dialog, to tell whether the mask or gateway changed.
    const UnitDefaults before = m_serveDlg.m_choice.defaults;
    if (m_serveDlg.DoModal() != IDOK) {
        return;
    }
    // A run going is restarted, so the new choice takes effect at once; StartServing ends the old
    // run first.
    if (m_run != nullptr) {
        StartServing();
    }
    ShowStatus();
    const UnitDefaults& after = m_serveDlg.m_choice.defaults;
    // The file that lacked defaults is read again only when the mask or gateway actually changed.
    if (!m_pathLackingDefaults.empty() && (after.subnetMask != before.subnetMask || after.gateway != before.gateway)) {
        LoadUnits(m_pathLackingDefaults, false);
    }
}

void CCommissionFrame::OnStart() {
    if (m_run == nullptr) {
        StartServing();
    }
}

void CCommissionFrame::OnStop() { StopServing(); }

void CCommissionFrame::OnDestroy() {
    // The run is ended first; then the read still going on is waited for.
    EndRun();
    // A read still going on would post to a window that is gone.
    static_cast<void>(m_loading.Wait());
}
