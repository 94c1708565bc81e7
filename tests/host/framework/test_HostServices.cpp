// The host's registries and services that modules and tests rely on.
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/InterfaceRegistry.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SkinPanelClassList.h"

#include <gtest/gtest.h>

namespace {

// The skin class list treats names without regard to case, so adding "tpanelitem" after
// "TPanelItem" (both with true) throws, and the message quotes the second spelling. The detail
// handler registry instead accepts two classes under one name, and unregistering the first class
// by "ADRESSES" leaves only &second.
TEST(NamedRegistry, RefusesDuplicatesWhereAskedAndRemovesTheNewestMatch) {
  THostRegistries registries;
  auto& skins = TdxFlickerFreeSkinPanelController::ClassList();
  skins.Add(QStringLiteral("TPanelItem"), true);
  try {
    skins.Add(QStringLiteral("tpanelitem"), true);
    // Reached only when the second Add did not throw. FAIL() returns from the test, so the checks
    // below are skipped.
    FAIL() << "duplicate accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Duplicate name \"tpanelitem\" in the skin's flicker-free panel class list"));
  }
  QStringList changes;
  // The listener is given the kind of change and the name. It records each as "+name" or "-name"
  // so the whole sequence can be compared at once.
  registries.RestDetailHandlers.AddListener([&](TRegistryChange AChange, const QString& AName) {
    changes.append((AChange == TRegistryChange::Added ? u'+' : u'-') + AName);
  });
  // Both handler classes have a null second member. Only their addresses are compared, so they
  // only need to outlive the registry's use of them.
  const TRestDetailHandlerClass first{"TFirst", nullptr}, second{"TSecond", nullptr};
  registries.RestDetailHandlers.Add(QStringLiteral("adresses"), &first);
  registries.RestDetailHandlers.Add(QStringLiteral("adresses"), &second);
  // Unregistering goes through the handler class's static helper, which reaches the same registry.
  // The upper-case name still matches the stored "adresses", and only the entry of the class
  // passed is removed.
  TCVBRestAPIDatabaseCustomDetailTableHandler::UnRegisterDetailHandler(first, QStringLiteral("ADRESSES"));
  EXPECT_EQ(TCVBRestAPIDatabaseCustomDetailTableHandler::HandlersOf(QStringLiteral("adresses")), QList<const TRestDetailHandlerClass*>{&second});
  // The removal is reported with the name as written in the unregister call, "ADRESSES", not as it
  // was stored.
  EXPECT_EQ(changes, (QStringList{QStringLiteral("+adresses"), QStringLiteral("+adresses"), QStringLiteral("-ADRESSES")}));
}

TEST(NamedRegistry, WithdrawsWhatAnOwnerDeclared) {
  THostRegistries registries;
  int a = 0, b = 0;
  registries.Macros.Add(QStringLiteral("one"), {&a, QStringLiteral("one"), {}});
  registries.Macros.Add(QStringLiteral("two"), {&b, QStringLiteral("two"), {}});
  // RemoveOwner drops every entry declared with &a as owner. The two ints serve only as distinct
  // owner tokens.
  registries.RemoveOwner(&a);
  EXPECT_EQ(registries.Macros.Names(), QStringList{QStringLiteral("two")});
}

// A provider with fixed answers, used only so that its identity can be registered and found again.
class TProvider : public TInterfacedObject, public IMainInterface {
public:
  TDateTime Now() override { return 0; }
  QString ProgramFolder() override { return {}; }
  TFormatSettings FormatSettings() override { return TFormatSettings::Invariant(); }
  QString ExpandPath(const QString& APath) override { return APath; }
  IProgressService* Progress() override { return nullptr; }
  IMessageService* Messages() override { return nullptr; }
  void Wait(int) override {}
  TStartupContext StartupContext() override { return {}; }
  bool IsMainThread() override { return true; }
  bool GetPluginInterface(const TGUID&, void**) override { return false; }
  void GrantRightToAdministrators(const TGUID&, int) override {}

protected:
  // Answers IMainInterface's GUID itself and hands every other GUID to the base class.
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IMainInterface>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }
};

// A second Register for the same GUID and owner throws. THostMainInterface is given nothing, yet
// it finds the provider registered in `registries`, and stops finding it once that owner is
// removed.
TEST(InterfaceRegistry, FindsTheProviderByGuidUntilItsOwnerGoes) {
  THostRegistries registries;
  IntfPtr<TProvider> provider(NewInterfaced<TProvider>());
  int owner = 0;
  registries.Interfaces.Register(IMainInterface::IID, provider.get(), &owner);
  EXPECT_THROW(registries.Interfaces.Register(IMainInterface::IID, provider.get(), &owner), Exception);

  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  void* found = nullptr;
  ASSERT_TRUE(main->GetPluginInterface(IMainInterface::IID, &found));
  EXPECT_EQ(static_cast<IMainInterface*>(found), static_cast<IMainInterface*>(provider.get()));
  // The pointer found is released once here, balancing the reference that GetPluginInterface
  // handed out.
  static_cast<IMainInterface*>(found)->_Release();

  registries.RemoveOwner(&owner);
  EXPECT_FALSE(main->GetPluginInterface(IMainInterface::IID, &found));
  // A failed lookup also resets the out pointer to null.
  EXPECT_EQ(found, nullptr);
}

// Expectations are matched in order against the dialog text: "delete" is found inside "Really
// delete 3 rows?" and answers mrYes. Neither later text matches "saved", so both throw, yet
// Shown() counts all three dialogs.
TEST(ScriptedMessages, AnswersInOrderAndFailsOnADialogNobodyScripted) {
  TScriptedMessageService messages;
  messages.Expect(QStringLiteral("delete"), mrYes);
  messages.Expect(QStringLiteral("saved"));
  EXPECT_EQ(messages.MessageDlg(QStringLiteral("Really delete 3 rows?"), mtConfirmation, mbYes | mbNo), mrYes);
  EXPECT_THROW(messages.ShowMessage(mtInformation, QStringLiteral("Something else")), EAssertionFailed);
  EXPECT_THROW(messages.ShowMessage(mtInformation, QStringLiteral("One more")), EAssertionFailed);
  EXPECT_EQ(messages.Shown().size(), 3);
}

TEST(HostMainInterface, ExpandsTheProgramFolderAndLetsTestsShortenWaits) {
  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  main->SetProgramFolder(QStringLiteral("/opt/nwm"));
  // The $app$ placeholder is replaced without regard to case, so both occurrences become
  // "/opt/nwm": "$app$/qvxml/$APP$.ini" gives "/opt/nwm/qvxml//opt/nwm.ini". An unknown
  // placeholder such as $HOME$ stays as written.
  EXPECT_EQ(main->ExpandPath(QStringLiteral("$app$/qvxml/$APP$.ini")), QStringLiteral("/opt/nwm/qvxml//opt/nwm.ini"));
  EXPECT_EQ(main->ExpandPath(QStringLiteral("/tmp/$HOME$")), QStringLiteral("/tmp/$HOME$"));
  QList<int> waits;
  // With the hook set, Wait hands the requested milliseconds to it, and the test records 5000.
  main->SetWaitHook([&](int AMilliseconds) { waits.append(AMilliseconds); });
  main->Wait(5000);
  EXPECT_EQ(waits, QList<int>{5000});
  // The default message service answers a Yes/No confirmation with mrNo.
  EXPECT_EQ(main->Messages()->MessageDlg(QStringLiteral("Go on?"), mtConfirmation, mbYes | mbNo), mrNo);
}

}  // namespace
