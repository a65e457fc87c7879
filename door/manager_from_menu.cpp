// The bank manager from the main menu, for a caller with the manager right.
#include "door/session.hpp"
#include "manager/bank_manager.hpp"

namespace horasafe {

// The manager opens on the caller's own account; the pass writes nothing
// back, and after Q)uit the next pass reads every figure afresh.
PassEnd Session::BankManagerFromMenu() {
  bank_.Seek(pass_.AccountIsNew ? bank_.RecordCount() : pass_.AccountNumber + 1);
  ManagerContext context(door_.terminal(), door_.settings, door_.screen, door_.levels, door_.timing, door_.log, bank_);
  context.account_is_new = pass_.AccountIsNew;
  context.manager_name = door_.flags.ManagerName;
  context.screen_height = Caller().ScreenHeight();
  BankManager manager(context);
  manager.Run();
  pass_.ManagerAccountDeleted = manager.ManagerAccountDeleted();
  return PassEnd::Aborted;
}

}  // namespace horasafe
