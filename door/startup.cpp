#include "door/startup.hpp"

#include "config/defaults.hpp"
#include "door/call_time.hpp"
#include "door/command_line.hpp"
#include "door/config_check.hpp"
#include "door/configuration.hpp"
#include "door/port_line.hpp"
#include "door/run_modes.hpp"
#include "door/sysop_screen.hpp"
#include "door/usage.hpp"
#include "platform/dos_name.hpp"
#include "platform/file_time.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// The most of a line's name a log line shows.
constexpr std::size_t kShownLineName = 63;

// False when the command line asked only for the usage or the version,
// which are shown: the run ends there, with exit code 0. The check of the
// configuration ends it too, with exit code 1 when it found a problem.
bool LoadDefaults(DoorContext& door) {
  door.timing.StartSeconds = door.timing.SecondsSinceMidnight();
  door.terminal().RemoteActive = false;
  if (UsageRequested(door.args)) {
    ShowUsage(door.console(), door.args);
    return false;
  }
  if (VersionRequested(door.args)) {
    ShowVersion(door.console());
    return false;
  }
  if (CheckRequested(door.args)) {
    const int code = CheckConfiguration(door.args, door.timing.clock(), door.console());
    if (code != 0) throw ProgramExit(code);
    return false;
  }
  TakeConfigFileOption(door.args, door.SettingsToDecide());
  return true;
}

// A line the sysop named that cannot be used (a name mistyped, a descriptor
// the host did not hand over, a device that is not there) ends the run: a
// local call would leave the caller on the line hearing nothing.
[[noreturn]] void CallersLineUnusable(DoorContext& door) {
  const int port = door.LinePort();
  const std::string& problem = door.LineProblem();
  door.sysop.Tell(CallerLineVariable(port) + "=" + door.LineName() + ": " + problem, Logged::ByTheEvent);
  door.log.WriteLogLine('!', "BNK  Line `" + Printable(Cut(door.LineName(), kShownLineName)) + "' of COM" +
                                 Decimal(port + 1) + " cannot be used: " + Printable(problem) + ".");
  Terminate(door.log, 1);
}

// How the caller's line stands once it is attached.
enum class LineAtStart {
  Caller,      // a carrier: the caller is remote, and the driver answered
  Local,       // no carrier: the call is at the local console
  CallerGone,  // the line is there, but its caller hung up before the door began
};

// With a carrier on the port the caller is remote and the driver must answer.
// A line whose caller has already hung up (its descriptor open, the other end
// closed or its stream ended) is no local call: nobody is at a console.
LineAtStart OpenCallersLine(DoorContext& door) {
  door.AttachLine(static_cast<std::int16_t>(door.settings.Port - 1));
  if (!door.LineProblem().empty()) CallersLineUnusable(door);
  if (!door.terminal().CarrierDetect()) {
    return door.line().CallerHasHungUp() ? LineAtStart::CallerGone : LineAtStart::Local;
  }
  door.terminal().RemoteActive = true;
  if (door.terminal().FossilInit()) return LineAtStart::Caller;
  door.sysop.Show(" It seems a fossil isn't loaded.. Aborting operations..\r\n", Logged::ByTheEvent);
  door.log.WriteLogLine('!', "BNK  It seems a fossil isn't loaded..");
  Terminate(door.log, 1);
}

void PrepareHeaderTemplate(DoorContext& door) {
  door.HeaderTemplate = BankRecord();
  door.HeaderTemplate.SetName(kBannerText);
  door.HeaderTemplate.SetLastVisit(door.timing.DateTimeText());
}

[[noreturn]] void CallerRecordMissing(DoorContext& door) {
  if (door.terminal().RemoteActive) door.terminal().FossilDeinit();
  // Two files that the name stands for are named, as the report told them.
  const std::string clash = CaseClashText(door.settings.UserFile);
  door.log.WriteLogLine('!', "BNK  Can't find `" + ProperCase(door.settings.UserFile) + "'" +
                                 (clash.empty() ? std::string() : ": " + clash) + ".");
  SysopScreen usage_screen(door.sysop, Logged::ByTheEvent);
  if (!door.terminal().RemoteActive) ShowUsage(usage_screen, door.args);
  Terminate(door.log, 1);
}

// The end of a door that cannot serve the caller in the last-user file,
// once the screen has said why: the line let go, the log line, exit code 1.
[[noreturn]] void CallerCannotBeServed(DoorContext& door, const std::string& logged) {
  if (door.terminal().RemoteActive) door.terminal().FossilDeinit();
  door.log.WriteLogLine('!', logged);
  Terminate(door.log, 1);
}

// A last-user file that does not hold the whole record its size rule gives
// (empty, cut short, or shorter than its size byte says) names no caller the
// door can serve: a pass would write the record back whole, handing the host
// zeros for the bytes it never wrote. The file is left as it is.
[[noreturn]] void CallerRecordCutShort(DoorContext& door) {
  door.access.ReportRecordCutShort(door.settings.UserFile);
  CallerCannotBeServed(door, "BNK  Caller's record cut short in `" + ProperCase(door.settings.UserFile) + "'.");
}

// A second door on the node (two callers let in at once) would serve a
// second caller from the same record and hand the host back one of the two
// calls: it ends at once, writing nothing.
[[noreturn]] void NodeInUse(DoorContext& door) {
  door.access.ReportNodeInUse(door.settings.UserFile);
  CallerCannotBeServed(door, "BNK  `" + ProperCase(door.settings.UserFile) +
                                 "' is in use by another door: a caller is on this node already.");
}

std::string CallerName(const DoorContext& door) {
  return door.settings.AliasName ? door.caller.record.UserAlias() : door.caller.record.UserName();
}

void LogEntry(DoorContext& door) {
  const UserRecord& r = door.caller.record;
  door.log.WriteLogLine('+', "BNK  " + CallerName(door) + " - Enters the HoraSafe " + kVersionText + ".");
  door.log.BeginLine('+', "BNK  OnToday = " + Decimal(r.TimeOnToday()) + ", Remains = " + Decimal(r.TimeRemaining()));
}

// The minutes of this call are taken out of the time online today; the
// status line and the log add them back when they show it.
void StartTimeCorrection(DoorContext& door, int handle) {
  UserRecord& r = door.caller.record;
  if (door.flags.OnlineHalfMinutes <= 0 || !door.settings.StartTimeFileEnabled) return;
  const int corrected = r.TimeOnToday() - door.flags.OnlineHalfMinutes / 2;
  r.SetTimeOnToday(ToInt16(corrected < 0 ? 0 : corrected));
  WriteCallerRecord(door.access, handle, door.caller);
}

void ActivityFileCorrection(DoorContext& door, int handle) {
  const auto activity_file = ActivityFileName(door.settings.UserFile);
  if (!activity_file) return;
  const SysResult<std::int32_t> stamp = FileTimeSeconds(*activity_file);
  if (!stamp) EndIfAmbiguous(*activity_file, stamp.error().error);
  if (stamp) door.flags.OnlineHalfMinutes = HalfMinutesSince(door.timing, *stamp);
  if (door.settings.StartTimeFileEnabled || door.flags.OnlineHalfMinutes <= 0) return;
  // Raised to 0 like the start-time correction: a negative time online
  // today written back would hand the host a figure it never had.
  UserRecord& r = door.caller.record;
  const int corrected = r.TimeOnToday() - door.flags.OnlineHalfMinutes / 2;
  r.SetTimeOnToday(ToInt16(corrected < 0 ? 0 : corrected));
  if (!door.settings.Version201) WriteCallerRecord(door.access, handle, door.caller);
}

void FlagsFromTheRecord(DoorContext& door) {
  const UserRecord& r = door.caller.record;
  door.flags.HotKeys = r.HotKeys();
  const CallerVideo video = door.caller.Video();
  door.terminal().AvatarMode = video == CallerVideo::Avatar;
  if (video == CallerVideo::Plain) door.screen.ClearColours();
}

// The last-user file is opened once, held for the call, and read under the
// hold.
void HoldCallersRecord(DoorContext& door) {
  door.caller_file.handle = door.access.OpenHandle(door.settings.UserFile);
  if (!door.caller_file.handle) CallerRecordMissing(door);
  if (HoldNode(door.caller_file) == NodeHold::InUse) NodeInUse(door);
  if (ReadCallerRecord(door.access, door.caller_file.handle.get(), door.caller) == ReadResult::Short) {
    CallerRecordCutShort(door);
  }
}

// The caller hung up before the door began: the call ends as a lost carrier
// before anything is billed or corrected, so the last-user file and the bank
// stay as the host left them.
[[noreturn]] void CallerGoneBeforeTheCall(DoorContext& door) {
  door.log.WriteLogLine('!', LostCarrierLogText(CallerName(door)));
  Terminate(door.log, 0);
}

void TakeCallersRecord(DoorContext& door) {
  const int handle = door.caller_file.handle.get();
  if (door.settings.Version201) door.flags.HostTimeOnToday = door.caller.record.TimeOnToday();
  LogEntry(door);
  StartTimeCorrection(door, handle);
  ActivityFileCorrection(door, handle);
  door.log.ContinueLine(", Online = " + Decimal(door.flags.OnlineHalfMinutes / 2));
  FlagsFromTheRecord(door);
}

}  // namespace

void ReadCallersRecord(DoorContext& door) {
  HoldCallersRecord(door);
  TakeCallersRecord(door);
}

void RunDoor(DoorContext& door) {
  if (!LoadDefaults(door)) return;
  door.flags = RunFlags{};
  Settings& settings = door.SettingsToDecide();
  settings.Version201 = false;
  ReadConfiguration(door);
  if (settings.Version201) settings.StartTimeFileEnabled = false;
  const std::vector<CommandLineStep> steps = ReadCommandLine(door.args, settings);
  door.SettingsDecided();
  if (TakeCommandLineSteps(door, steps)) return;
  TakeStartTimeFile(door);
  if (door.settings.LogEnabled) door.OpenLog("the call goes on without a log");
  RequireTheLineVariableOfThePort(door);
  const LineAtStart line = OpenCallersLine(door);
  PrepareHeaderTemplate(door);
  HoldCallersRecord(door);
  if (line == LineAtStart::CallerGone) CallerGoneBeforeTheCall(door);
  TakeCallersRecord(door);
  door.flags.IsManager = false;
  DecideManagerRight(door);
  RunSessionLoop(door);
}

}  // namespace horasafe
