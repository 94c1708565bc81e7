#include "host/ui/FormErrors.h"

#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"

void ShowFormError(const QString& AText) {
  IMainInterface* main = HostMainInterface();
  if (main && main->Messages()) main->Messages()->MessageDlg(AText, mtError, mbOK);
}

bool RunShowingFormErrors(const std::function<void()>& AWork) {
  try {
    AWork();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const Exception& e) {
    ShowFormError(e.Message());
  } catch (const std::exception& e) {
    ShowFormError(QString::fromUtf8(e.what()));
  }
  return false;
}
