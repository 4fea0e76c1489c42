// The sheets of one cloud photo against the stand-in in the loopback sandbox: rating and
// comments (rated, a conversation, a comment being written), the version history (a long
// history of several shapes and states, one revision shown large), the automatic reviews, and
// the cloud toolbar for the cards it meets.

#include "fixtures/Await.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudReviewSheet.hpp"
#include "pelorin/cloud/CloudToolBar.hpp"
#include "pelorin/cloud/FeedCardAssembly.hpp"
#include "pelorin/cloud/FeedbackSheet.hpp"
#include "pelorin/cloud/RevisionBrowserSheet.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/Palette.hpp"
#include "shots/Shots.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Reactions.hpp"
#include "support/AccountHarness.hpp"

#include <QListView>
#include <QVBoxLayout>
#include <QTest>
#include <QTextEdit>

namespace shots {

namespace {

// Answers every alert with its last button, as a user confirming.
class ConfirmingAlerts final : public pelorin::Alerts {
public:
  // The prompt is settled before it is returned, so whoever asks gets one that is already answered
  // and no dialog waits for a person.
  std::shared_ptr<pelorin::AlertPrompt> ask(const pelorin::ConfirmationRequest& request,
                                            QObject*) override {
    auto prompt = std::make_shared<pelorin::AlertPrompt>();
    // Two buttons give index 1. A request without buttons is settled with no choice, because
    // size() - 1 on an unsigned zero would wrap round to a huge index.
    prompt->settle(request.buttons.empty() ? std::nullopt
                                           : std::optional(request.buttons.size() - 1));
    return prompt;
  }
};

// Anna signed in on a stand-in holding one photo of hers; `prepare` adds to it first.
struct PhotoService {
  support::StandinHarness host;
  standin::User anna;
  standin::User ben;
  standin::SeededPhoto photo;
  // Still null while `prepare` runs; it is set last, once the host has started.
  std::unique_ptr<pelorin::Account> account;

  // The order matters: users and photo first, so that `prepare` can refer to their ids, then
  // `prepare`, then the start of the service and the sign-in. What `prepare` writes is thus in the
  // store before the first request.
  explicit PhotoService(const std::function<void(PhotoService&)>& prepare) {
    anna = host->accounts().createUser("anna@example.com", "Anna", "correct horse");
    ben = host->accounts().createUser("ben@example.com", "林小北", "battery staple");
    standin::PhotoSeed seed;
    seed.title = "海港的清晨";
    seed.jpeg = standin::makeDemoPhoto(3, 1200, 800, 1);
    photo = standin::seedPhoto(host->store(), anna.id, seed);
    prepare(*this);
    host->start();
    account = accounttest::signedInAccount(host, anna, "Anna");
  }
};

void feedback(Camera& camera) {
  PhotoService service([](PhotoService& s) {
    // Read once, so that the times of the comments differ by exact hours.
    const standin::Millis now = s.host->store().now();
    const std::pair<const standin::User*, const char*> said[] = {
        {&s.ben, "晨光打在桅杆上的那一下太好看了，构图也很干净。"},
        {&s.anna, "谢谢！那天五点就出门了，等了很久才有这束光。"},
        {&s.ben, "下次去海边记得叫上我。"},
        {&s.ben, "色调可以再暖一点点？\n不过现在这样也很耐看。"},
    };
    s.host->store().write([&](standin::Database& database) {
      // Comment i is dated i hours before `now`: the first at `now` itself, the fourth 3 ×
      // 3,600,000 ms or three hours earlier. The array therefore reads from newest to oldest.
      for (std::size_t i = 0; i < std::size(said); ++i) {
        standin::addComment(database, s.photo.photoId, said[i].first->id, said[i].second,
                            now - static_cast<standin::Millis>(i) * 3'600'000);
      }
      standin::setRating(database, s.photo.photoId, s.anna.id, 4);
    });
  });
  pelorin::FeedbackSheet sheet(pelorin::CloudActions::forSignedIn(*service.account),
                               service.photo.photoId);
  sheet.show();
  need(QTest::qWaitForWindowExposed(&sheet), "the feedback sheet is not shown");
  // The sheet is exposed before its data is in, so the scene also waits until its operation is no
  // longer busy; a picture taken earlier could miss the rating and the conversation.
  need(QTest::qWaitFor([&] { return !sheet.operation().busy(); }, 10'000),
       "the rating and comments did not arrive");
  // Put in after the load has ended and never sent, so the picture shows a comment in the making
  // beside the stored ones.
  sheet.field()->setPlainText(QStringLiteral("光影层次很丰富，"));
  wait(100);
  camera.save(&sheet, QStringLiteral("sheet-feedback"));
  service.host->stop();
}

void revisions(Camera& camera) {
  PhotoService service([](PhotoService& s) {
    // Taken in turn by k % 4, starting from index 1: revision 1 is a Replace, 2 an Edit, 3 a
    // Legacy, 4 an Edit again.
    constexpr std::array operations = {
        standin::RevisionOperation::Edit, standin::RevisionOperation::Replace,
        standin::RevisionOperation::Edit, standin::RevisionOperation::Legacy};
    for (int k = 1; k < 25; ++k) {
      // The clock moves before every revision, so no two share a time; the 24 of them span 24 × 7
      // = 168 hours, a full week.
      s.host.clock().advance(std::chrono::hours(7));
      // Every third revision (k = 1, 4, 7 and so on) is upright, 800 × 1200, and the others lie
      // flat, so the list shows both shapes.
      const bool wide = k % 3 != 1;
      // The two newest revisions carry the unusual states, 23 Failed and 24 Processing, and the 22
      // before them are Ready. The demo picture changes with k % 7.
      standin::seedRevision(s.host->store(), s.photo.photoId,
                            standin::makeDemoPhoto(static_cast<std::size_t>(k % 7),
                                                   wide ? 1200 : 800, wide ? 800 : 1200, 1),
                            operations[static_cast<std::size_t>(k) % operations.size()],
                            k == 23   ? standin::ProcessingStatus::Failed
                            : k == 24 ? standin::ProcessingStatus::Processing
                                      : standin::ProcessingStatus::Ready);
    }
  });
  pelorin::RevisionBrowserSheet sheet(*service.account, service.anna.id, service.photo.photoId);
  sheet.show();
  need(QTest::qWaitForWindowExposed(&sheet), "the revision browser is not shown");
  // Not being busy is not enough, since that could also hold with no entries; select() below takes
  // its id from the entries, so the first page has to be there.
  need(QTest::qWaitFor([&] { return !sheet.operation().busy() && !sheet.entries().empty(); },
                       10'000),
       "the first page did not arrive");
  sheet.select(sheet.entries()[2].id);
  // The image view may not exist right after select(), hence the null check first. A failed
  // picture ends the wait as well as an arrived one, so the sheet is pictured in either state.
  need(QTest::qWaitFor(
           [&] {
             return sheet.imageView() != nullptr &&
                    (sheet.imageView()->image().bitmap() || sheet.imageView()->image().failed());
           },
           10'000),
       "the revision's picture did not arrive");
  wait(100);
  camera.save(&sheet, QStringLiteral("sheet-revisions"));
  service.host->stop();
}

// The service writes two reviews of a photo on its first read.
void review(Camera& camera) {
  PhotoService service([](PhotoService&) {});
  pelorin::CloudReviewSheet sheet(*service.account, service.photo.photoId);
  sheet.show();
  need(QTest::qWaitForWindowExposed(&sheet), "the review sheet is not shown");
  // Both conditions are needed: the spinner being gone says that something else is shown, and
  // reviewsWritten() that the reviews are there.
  need(QTest::qWaitFor(
           [&] {
             return sheet.content() != pelorin::CloudReviewSheet::Content::spinner &&
                    sheet.reviewsWritten();
           },
           10'000),
       "the reviews did not arrive");
  wait(100);
  camera.save(&sheet, QStringLiteral("sheet-review"));
  service.host->stop();
}

// The bar under the viewer for the cards it meets: a private photo, a public one whose
// withdrawal failed, a memory the user manages, and a card of the square.
void toolbar(Camera& camera) {
  // Builds one bar for each card in a plain widget and pictures them together. The refusal is set
  // up before the second bar's withdrawal is asked for, so that the request meets it.
  PhotoService service([](PhotoService&) {});
  const std::string id = service.photo.photoId;
  using pelorin::FeedCardAssembly;
  // The three other cards keep the default of privateFeed; this one turns it off and is also the
  // one card the user does not manage.
  FeedCardAssembly square{.id = id, .visibility = "PUBLIC", .photo = id};
  square.privateFeed = false;
  // The bool is the bar's `manage` argument. The order is that of the bars from top to bottom, and
  // index 1, the managed public photo, is the one withdrawn below.
  const std::pair<FeedCardAssembly, bool> cards[] = {
      {{.id = id, .visibility = "PRIVATE", .photo = id}, true},
      {{.id = id, .visibility = "PUBLIC", .photo = id}, true},
      {{.id = "m1", .count = 12, .visibility = "PRIVATE"}, true},
      {square, false},
  };
  QWidget viewer;
  viewer.setAutoFillBackground(true);
  QPalette palette = viewer.palette();
  palette.setColor(QPalette::Window, pelorin::Palette::canvas());
  viewer.setPalette(palette);
  // Four bars without margins or spacing share 208 pixels of height, 52 for each. A further card
  // needs this factor raised.
  viewer.resize(860, 4 * 52);
  auto* stack = new QVBoxLayout(&viewer);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  std::vector<pelorin::CloudToolBar*> bars;
  for (const auto& [card, manage] : cards) {
    // The viewer is the bars' parent and deletes them; `bars` merely keeps them reachable by
    // index.
    bars.push_back(new pelorin::CloudToolBar(*service.account, card.make(), id, {}, {}, manage,
                                             &viewer));
    stack->addWidget(bars.back());
  }
  // A withdrawal the service refused, as the status line shows it.
  service.host->hostile().add(standin::parseHostileRule(
      "method=PATCH path=/api/photos/* status=403 body=" +
      accounttest::encoded(R"({"error":"只有照片的主人可以撤回"})")));
  viewer.show();
  need(QTest::qWaitForWindowExposed(&viewer), "the bars are not shown");
  // The alerts are shared by the whole run, so the confirming ones are installed just before the
  // question is asked and taken out again once the refusal's message has come.
  pelorin::Alerts::setStandard(std::make_shared<ConfirmingAlerts>());
  bars[1]->askToWithdraw();
  need(QTest::qWaitFor([&] { return bars[1]->operation().message().has_value(); }, 10'000),
       "the withdrawal did not fail");
  pelorin::Alerts::setStandard(nullptr);
  wait(100);
  camera.save(&viewer, QStringLiteral("cloud-toolbar"));
  service.host->stop();
}

} // namespace

// A prefix can catch several scenes: "cloud-rev" draws both the revisions and the review, while
// "cloud-revi" still matches both and "cloud-revis" the first alone.
std::vector<Scene> photoSheetScenes() {
  return {{"cloud-feedback", feedback},
          {"cloud-revisions", revisions},
          {"cloud-review", review},
          {"cloud-toolbar", toolbar}};
}

} // namespace shots
