// The account sheets against the stand-in in the loopback sandbox: the sign-in form after a
// refused password, the signed-in panel, and the activity sheet's notifications and members.

#include "pelorin/account/AccountActivityModel.hpp"
#include "pelorin/account/AccountActivitySheet.hpp"
#include "pelorin/account/AccountView.hpp"
#include "pelorin/account/ActivityHarness.hpp"
#include "pelorin/account/ActivityWidgets.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "shots/Shots.hpp"

namespace shots {

namespace {

using namespace std::chrono_literals;

// Anna with her activity on a running stand-in, and the application's account for it.
struct Service {
  Service() {
    anna = host->accounts().createUser("anna@example.com", "Anna", "correct horse");
    accounttest::seedActivity(host, anna);
    host->start();
    pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
    settings.extraAuthorities = {host.authority()};
    account = std::make_unique<pelorin::Account>(settings, store);
  }

  // Lets the account's running operation end and its notices arrive.
  void settle() const {
    need(QTest::qWaitFor([&] { return !account->busy(); }, 10'000), "the account stayed busy");
    QCoreApplication::processEvents();
  }

  support::StandinHarness host;
  standin::User anna;
  std::shared_ptr<accounttest::MemoryStore> store = std::make_shared<accounttest::MemoryStore>();
  std::unique_ptr<pelorin::Account> account;
};

// Types into the focused field, as the user does.
void type(const QString& text) {
  QTest::keyClicks(QApplication::focusWidget(), text);
}
void key(Qt::Key which) {
  QTest::keyClick(QApplication::focusWidget(), which);
}

void account(Camera& camera) {
  Service service;
  const auto open = [&service] {
    auto view = std::make_unique<pelorin::AccountView>(*service.account);
    view->show();
    need(QTest::qWaitForWindowActive(view.get()), "the account sheet is not active");
    service.settle();
    return view;
  };
  {
    auto form = open();
    type(QStringLiteral("anna@example"));
    key(Qt::Key_Return);
    type(QStringLiteral("wrong"));
    key(Qt::Key_Return);
    service.settle();
    camera.save(form.get(), QStringLiteral("sheet-account-sign-in"));
  }
  fixtures::await(service.account->signIn(QStringLiteral("anna@example.com"), "correct horse"));
  camera.save(open().get(), QStringLiteral("sheet-account-panel"));

  // The pages stand still, so the pictures show them in place.
  pelorin::ReduceMotion::setEnabled(true);
  pelorin::AccountActivitySheet sheet(*service.account);
  sheet.show();
  const auto loaded = [&sheet] {
    need(QTest::qWaitFor([&] { return !sheet.model().busy(); }, 10'000), "the sheet stayed busy");
    for (int turn = 0; turn < 3; ++turn) {
      QCoreApplication::processEvents();
    }
  };
  loaded();
  camera.save(&sheet, QStringLiteral("sheet-activity-notifications"));
  auto* tabs = sheet.findChild<pelorin::SegmentedControl*>();
  need(tabs != nullptr, "no tabs");
  QPushButton* organizations = accounttest::button(*tabs, QStringLiteral("组织"));
  need(organizations != nullptr, "no organizations tab");
  QTest::mouseClick(organizations, Qt::LeftButton, {}, organizations->rect().center());
  loaded();
  fixtures::await(sheet.model().showMembers("o1"));
  loaded();
  camera.save(&sheet, QStringLiteral("sheet-activity-members"));
  pelorin::ReduceMotion::setEnabled(false);
}

} // namespace

std::vector<Scene> accountScenes() {
  return {{"account", account}};
}

} // namespace shots
