/*
 * Checks that TTemplate reports its own changes and passes on the events of the formats in its
 * list, adding each format's position. The recorders turn a format event into a short string, so a
 * test can compare whole sequences after driving the template or a format directly. Copying,
 * assigning and destroying a template are tested mainly through subscriptions: which template
 * still hears a format, and how many handlers remain on it.
 */
#include "Model/Objects/uTemplate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Model/Lists/uFormats.h"
#include "Model/Objects/uFormat.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::HandlerCount;
using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// Records a format event of a template as "description@position"; checks that the sender is the template.
class TFormatEvents {
 public:
  // The handler captures this and writes to theCalls, so it must be unhooked before the recorder
  // goes. Keeping it in theHandler lets the destructor pass Remove the same object that was added.
  TFormatEvents(IFormatChangeEvent& aEvent, const ITemplate& aTemplate)
      : theEvent(aEvent),
        theHandler(std::make_shared<TFormatChangeEventHandler>(
            [this, lTemplate = static_cast<const IKvObject*>(&aTemplate)](
                IKvObject* aSender, const std::shared_ptr<IFormat>& aFormat, int32_t aIndex) {
              EXPECT_EQ(aSender, lTemplate);
              theCalls.push_back((aFormat ? aFormat->GetDescription() : "?") + "@" + std::to_string(aIndex));
            })) {
    theEvent.Add(theHandler);
  }
  ~TFormatEvents() { theEvent.Remove(theHandler); }
  // A copy would share the handler, which still writes to the first recorder, and would remove it
  // from the event a second time.
  TFormatEvents(const TFormatEvents&) = delete;
  TFormatEvents& operator=(const TFormatEvents&) = delete;

  // Empties the record as it returns it, so each check sees only the events since the previous
  // Take.
  std::vector<std::string> Take() { return std::exchange(theCalls, {}); }

 private:
  // Held by reference: the template that owns the event must outlive the recorder.
  IFormatChangeEvent& theEvent;
  std::shared_ptr<IFormatChangeEventHandler> theHandler;
  std::vector<std::string> theCalls;
};

std::shared_ptr<TFormat> Piece(const std::string& aDescription) {
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetDescription(aDescription);
  return lFormat;
}

// The three format events of one template, recorded together.
struct TTemplateEvents {
  // Hooks up at construction, so formats added earlier leave no entries.
  explicit TTemplateEvents(ITemplate& aTemplate)
      : theAdded(aTemplate.GetOnFormatAdded(), aTemplate),
        theRemoved(aTemplate.GetOnFormatRemoved(), aTemplate),
        theChanged(aTemplate.GetOnFormatChanged(), aTemplate) {}
  TFormatEvents theAdded;
  TFormatEvents theRemoved;
  TFormatEvents theChanged;
};

using TCalls = std::vector<std::string>;

TEST(TTemplateTest, TitleDescriptionIdAndTheUpdateLock) {
  TTemplate lTemplate;
  EXPECT_LT(lTemplate.GetId(), 0);
  EXPECT_EQ(lTemplate.GetFormats()->GetCount(), 0);
  TChangeCounter lChanges(lTemplate.GetOnChange());
  TIdChangeRecorder lIds(lTemplate.GetOnIdChange());
  lTemplate.SetTitle("cabinet");
  lTemplate.SetTitle("cabinet");
  lTemplate.SetDescription("base unit");
  EXPECT_EQ(lChanges.Take(), 2);
  const int64_t lOld = lTemplate.GetId();
  lTemplate.SetId(3);
  lTemplate.SetId(3);
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lTemplate, 3, lOld}}));
  // Setting an id raises the id event alone and does not count as a change of the template.
  EXPECT_EQ(lChanges.Take(), 0);

  EXPECT_EQ(Outcome([&] { lTemplate.EndUpdate(); }), "Exception: Something is very wrong!");
  lTemplate.BeginUpdate();
  lTemplate.BeginUpdate();
  lTemplate.SetTitle("a");
  lTemplate.SetDescription("b");
  lTemplate.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  lTemplate.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
}

TEST(TTemplateTest, ForwardsTheAdditionsRemovalsAndChangesOfItsFormats) {
  TTemplate lTemplate;
  TTemplateEvents lEvents(lTemplate);
  TChangeCounter lChanges(lTemplate.GetOnChange());
  const std::shared_ptr<IFormats> lFormats = lTemplate.GetFormats();
  const auto lDoor = Piece("door");
  const auto lShelf = Piece("shelf");
  lFormats->Add(lDoor);
  lFormats->Add(lShelf);
  EXPECT_EQ(lEvents.theAdded.Take(), (TCalls{"door@0", "shelf@1"}));

  lShelf->SetQuantity(4);
  EXPECT_EQ(lEvents.theChanged.Take(), (TCalls{"shelf@1"}));
  lFormats->Remove(lDoor);
  EXPECT_EQ(lEvents.theRemoved.Take(), (TCalls{"door@0"}));
  // The position is looked up when the event fires, not stored on adding: with door gone, shelf
  // has moved from 1 to 0.
  lShelf->SetQuantity(5);
  EXPECT_EQ(lEvents.theChanged.Take(), (TCalls{"shelf@0"})) << "the current position";
  lDoor->SetQuantity(9);
  EXPECT_EQ(lEvents.theChanged.Take(), TCalls{}) << "a removed format is no longer followed";
  EXPECT_EQ(lChanges.Count(), 0) << "format events are not changes of the template";
}

TEST(TTemplateTest, ACopyHoldsCopiesWithTheSameIdsAndForwardsOnlyTheirChanges) {
  TTemplate lOriginal;
  lOriginal.SetTitle("set");
  lOriginal.SetDescription("two parts");
  lOriginal.GetFormats()->Add(Piece("side"));
  lOriginal.GetFormats()->Add(Piece("back"));
  TTemplateEvents lOriginalEvents(lOriginal);

  TTemplate lCopy(lOriginal);
  TTemplateEvents lCopyEvents(lCopy);
  // The copy draws a fresh temporary id, which is lower because those ids count down; its formats,
  // by contrast, keep the ids of their originals.
  EXPECT_LT(lCopy.GetId(), lOriginal.GetId());
  EXPECT_EQ(lCopy.GetTitle(), "set");
  EXPECT_EQ(lCopy.GetDescription(), "two parts");
  ASSERT_EQ(lCopy.GetFormats()->GetCount(), 2);
  EXPECT_NE(lCopy.GetFormats(), lOriginal.GetFormats());
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_NE(lCopy.GetFormats()->GetItems(i), lOriginal.GetFormats()->GetItems(i));
    EXPECT_EQ(lCopy.GetFormats()->GetItems(i)->GetId(), lOriginal.GetFormats()->GetItems(i)->GetId());
  }
  // Changing one side at a time and checking both recorders would expose a format shared by the
  // two templates, or a copy still subscribed to the original's formats.
  lCopy.GetFormats()->GetItems(1)->SetQuantity(2);
  EXPECT_EQ(lCopyEvents.theChanged.Take(), (TCalls{"back@1"}));
  EXPECT_EQ(lOriginalEvents.theChanged.Take(), TCalls{});
  lOriginal.GetFormats()->GetItems(0)->SetQuantity(2);
  EXPECT_EQ(lOriginalEvents.theChanged.Take(), (TCalls{"side@0"}));
  EXPECT_EQ(lCopyEvents.theChanged.Take(), TCalls{});
}

TEST(TTemplateTest, AfterAssignEachFormatIsFollowedExactlyOnce) {
  TTemplate lSource;
  lSource.SetTitle("new");
  lSource.GetFormats()->Add(Piece("lid"));
  lSource.GetFormats()->Add(Piece("base"));
  TTemplate lTarget;
  lTarget.GetFormats()->Add(Piece("old"));
  // Keeps the replaced format alive past Assign, so its later changes and remaining handlers can
  // be examined.
  const auto lOld = lTarget.GetFormats()->GetItems(0);
  TTemplateEvents lEvents(lTarget);
  TChangeCounter lChanges(lTarget.GetOnChange());

  lTarget.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lTarget.GetTitle(), "new");
  EXPECT_EQ(lEvents.theRemoved.Take(), (TCalls{"old@0"}));
  EXPECT_EQ(lEvents.theAdded.Take(), (TCalls{"lid@0", "base@1"}));
  ASSERT_EQ(lTarget.GetFormats()->GetCount(), 2);
  EXPECT_NE(lTarget.GetFormats()->GetItems(0), lSource.GetFormats()->GetItems(0));

  lTarget.GetFormats()->GetItems(1)->SetQuantity(3);
  // A format subscribed twice during Assign would show up here as two equal entries.
  EXPECT_EQ(lEvents.theChanged.Take(), (TCalls{"base@1"}));
  lOld->SetQuantity(3);
  EXPECT_EQ(lEvents.theChanged.Take(), TCalls{});
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lOld->GetOnChange()), 0u);

  // Clearing the target's list before reading the source would leave nothing to copy when both are
  // the same object.
  lTarget.Assign(lTarget);
  EXPECT_EQ(lTarget.GetFormats()->GetCount(), 2) << "assigning a template to itself keeps its formats";
}

// A format taken out inside the repository's update bracket fires no remove event; the template still lets go
// of it when it goes itself.
TEST(TTemplateTest, ATemplateLetsGoOfEveryFormatItFollows) {
  std::weak_ptr<ITemplate> lTemplateRef;
  const auto lKept = Piece("kept");
  {
    const auto lTemplate = std::make_shared<TTemplate>();
    lTemplateRef = lTemplate;
    lTemplate->GetFormats()->Add(lKept);
    lTemplate->GetFormats()->BeginUpdate();
    lTemplate->GetFormats()->Remove(lKept);
    lTemplate->GetFormats()->EndUpdate();
    // Declared after lTemplate, so the recorders unhook at the end of this block before the
    // template is released.
    TTemplateEvents lEvents(*lTemplate);
    lKept->SetQuantity(1);
    // The format has left the list, yet the template still follows it, so the event arrives with
    // position -1.
    EXPECT_EQ(lEvents.theChanged.Take(), (TCalls{"kept@-1"}));
    EXPECT_EQ(HandlerCount<TNotifyEvent>(lKept->GetOnChange()), 1u);
  }
  // lKept outlives the block, so a handler on it that owned the template would keep the template
  // alive and fail this check.
  EXPECT_TRUE(lTemplateRef.expired());
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lKept->GetOnChange()), 0u);
  // Has no expectation of its own: a handler left behind would be called here after its template
  // is gone.
  lKept->SetQuantity(2);
}

}  // namespace
