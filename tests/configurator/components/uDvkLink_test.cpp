/*
 * Checks how a link type and an address text become a URL, and how the link widget answers mouse
 * and keyboard. The first test calls DvkLinkUrl directly, while the others go through a fixture
 * whose opener records the URLs instead of opening them. Events are sent straight to the widget,
 * so their effect can be checked as soon as the call returns, without a shown window.
 */
#include "uDvkLink.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DvkLinkTest, OnlyWebMailAndFileAddressesOpen) {
  struct TCase {
    TDvkLinkType theType;
    const char* theLink;
    const char* theUrl;  // empty: nothing opens
  };
  // A web link without a scheme gets http, a mail address gets mailto and a plain path becomes a
  // file URL. ltOTHER adds nothing, so its text must already carry an accepted scheme, and
  // ltStandard yields no URL even for a web address. A refused link is an empty QUrl, which prints
  // as an empty string.
  const std::vector<TCase> lCases = {
      {TDvkLinkType::ltHTML, "example.org", "http://example.org"},
      {TDvkLinkType::ltHTML, "https://example.org/a?b=1", "https://example.org/a?b=1"},
      {TDvkLinkType::ltHTML, "javascript:alert(1)", ""},
      {TDvkLinkType::ltHTML, "C:\\x.exe?http:", ""},  // a scheme inside the text is no scheme
      {TDvkLinkType::ltEMAIL, "someone@example.org", "mailto:someone@example.org"},
      {TDvkLinkType::ltEMAIL, "mailto:a@example.org", "mailto:a@example.org"},
      {TDvkLinkType::ltFILE, "/usr/share/doc", "file:///usr/share/doc"},
      {TDvkLinkType::ltFILE, "file:///tmp/a%20b", "file:///tmp/a%20b"},
      {TDvkLinkType::ltOTHER, "javascript:alert(1)", ""},
      {TDvkLinkType::ltOTHER, "https://example.org", "https://example.org"},
      {TDvkLinkType::ltOTHER, "/bin/sh", ""},
      {TDvkLinkType::ltStandard, "https://example.org", ""},
      {TDvkLinkType::ltHTML, "   ", ""},
  };
  for (const TCase& lCase : lCases)
    EXPECT_EQ(DvkLinkUrl(lCase.theType, lCase.theLink).toString(QUrl::FullyEncoded).toStdString(), lCase.theUrl)
        << lCase.theLink;
}

class DvkLinkWidgetTest : public testing::Test {
 protected:
  void SetUp() override {
    theLink.SetCaption("Documentation");
    theLink.resize(300, 40);
    theLink.theLinkType = TDvkLinkType::ltHTML;
    theLink.theLink = "example.org";
    // Returning true tells the widget that the opening worked.
    theLink.SetOpener([this](const QUrl& aUrl) {
      theOpened.push_back(aUrl.toString());
      return true;
    });
    QObject::connect(&theLink, &TDvkLink::clicked, [this] { ++theClicks; });
  }
  void Mouse(QEvent::Type aType, QPoint aAt) {
    // Qt reports the buttons still held after the event, so a release of the left button carries
    // none.
    QMouseEvent lEvent(aType, aAt, theLink.mapToGlobal(aAt), Qt::LeftButton,
                       aType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&theLink, &lEvent);
  }
  void Key(QEvent::Type aType, int aKey, bool aRepeat = false) {
    QKeyEvent lEvent(aType, aKey, Qt::NoModifier, QString(), aRepeat);
    QApplication::sendEvent(&theLink, &lEvent);
  }

  TDvkLink theLink;
  std::vector<QString> theOpened;
  int theClicks = 0;
};

TEST_F(DvkLinkWidgetTest, SpaceShowsThePressedColourAndOpensOnRelease) {
  const QColor lNormal = theLink.TextColor();
  Key(QEvent::KeyPress, Qt::Key_Space);
  // The auto-repeat of a held key must neither open the link nor end the pressed state.
  Key(QEvent::KeyPress, Qt::Key_Space, true);
  EXPECT_EQ(theLink.TextColor(), theLink.PressedColor());
  EXPECT_TRUE(theOpened.empty());
  Key(QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(theLink.TextColor(), lNormal);
  EXPECT_EQ(theOpened, std::vector<QString>{"http://example.org"});
  // Return opens on the press itself, so no release follows here.
  Key(QEvent::KeyPress, Qt::Key_Return);
  EXPECT_EQ(theOpened.size(), 2u);
  // Another key between press and release of Space cancels it.
  Key(QEvent::KeyPress, Qt::Key_Space);
  Key(QEvent::KeyPress, Qt::Key_A);
  Key(QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(theOpened.size(), 2u);
}

TEST_F(DvkLinkWidgetTest, OnlyAClickOnTheTextOpens) {
  // The rectangle is taken once and stays valid for the whole test, since neither caption, size
  // nor alignment changes.
  const QRect lText = theLink.TextRect();
  EXPECT_EQ(lText.topLeft(), QPoint(0, 0));
  Mouse(QEvent::MouseButtonPress, QPoint(lText.right() + 20, 5));  // inside the control, beside the text
  Mouse(QEvent::MouseButtonRelease, QPoint(lText.right() + 20, 5));
  EXPECT_TRUE(theOpened.empty());
  Mouse(QEvent::MouseButtonPress, lText.center());
  EXPECT_EQ(theLink.TextColor(), theLink.PressedColor());
  Mouse(QEvent::MouseButtonRelease, QPoint(lText.right() + 20, 5));  // released outside: no click
  EXPECT_TRUE(theOpened.empty());
  Mouse(QEvent::MouseButtonPress, lText.center());
  Mouse(QEvent::MouseButtonRelease, lText.center());
  EXPECT_EQ(theOpened, std::vector<QString>{"http://example.org"});

  theLink.theLinkType = TDvkLinkType::ltStandard;
  Mouse(QEvent::MouseButtonPress, lText.center());
  Mouse(QEvent::MouseButtonRelease, lText.center());
  // One signal in total also shows that the earlier click, which opened a URL, did not emit
  // clicked.
  EXPECT_EQ(theClicks, 1);
  EXPECT_EQ(theOpened.size(), 1u);
}

TEST_F(DvkLinkWidgetTest, TextPlacedByAlignmentAndAutoSized) {
  const int lTextWidth = theLink.TextRect().width();
  theLink.SetAlignment(Qt::AlignRight | Qt::AlignBottom);
  // QRect's right and bottom are inclusive, so a 300 by 40 control ends at 299 and 39.
  EXPECT_EQ(theLink.TextRect().bottomRight(), QPoint(299, 39));
  theLink.SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // The tolerance of one pixel covers the rounding when the free width is odd.
  EXPECT_NEAR(theLink.TextRect().center().x(), 150, 1);
  theLink.move(10, 10);
  theLink.SetAlignment(Qt::AlignRight | Qt::AlignTop);
  theLink.SetAutoSize(true);
  EXPECT_EQ(theLink.width(), lTextWidth);
  // Before the resize the right edge is 10 + 300 - 1 = 309. Shrinking to the text width must
  // therefore move the left edge, because the text is right-aligned.
  EXPECT_EQ(theLink.geometry().right(), 309) << "the right edge stays";
  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(theLink.grab().save(ORLENT_SCREENSHOT_DIR "/component-link.png"));
}

}  // namespace
