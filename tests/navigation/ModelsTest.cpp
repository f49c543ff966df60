/*
 * Tests the data types under the managers without building a scene: the order in which StackQueue
 * hands out entries, and how parameter records compare, wrap and copy. The two belong together,
 * because StackQueue finds duplicates through the equality of the records it holds.
 */
#include <gtest/gtest.h>

#include "navigation/Models.h"
#include "navigation/StackQueue.h"

using namespace ZorbetNavigation::Models;

namespace {

TEST(StackQueueTest, PushedEntriesComeFirstNewestFirstThenEnqueuedOldestFirst) {
    StackQueue<std::shared_ptr<std::string>> q;
    auto a = std::make_shared<std::string>("a"), b = std::make_shared<std::string>("b");
    auto c = std::make_shared<std::string>("c"), d = std::make_shared<std::string>("d");
    // Push adds at the front and Enqueue at the back, so after these four calls the order is d, c,
    // a, b. Pop takes from the front.
    q.Enqueue(a);
    q.Enqueue(b);
    q.Push(c);
    q.Push(d);
    EXPECT_EQ(q.Count(), 4);
    EXPECT_EQ(q.PeekStack(), d);
    // PeekQueue looks at the back, so it shows b, the entry that Pop would reach last.
    EXPECT_EQ(q.PeekQueue(), b);
    EXPECT_EQ(q.Pop(), d);
    EXPECT_EQ(q.Pop(), c);
    EXPECT_EQ(q.Pop(), a);
    EXPECT_EQ(q.Pop(), b);
    // An empty queue answers with the default value of its type: null for pointers, and 0 for the
    // int queue below. With ints, a stored 0 therefore looks the same as an empty queue.
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_EQ(q.PeekStack(), nullptr);

    // The vector runs from front to back, so Dequeue takes 3 from the back, Pop takes 1 from the
    // front, and 2 is left.
    StackQueue<int> ints(std::vector<int>{1, 2, 3});
    EXPECT_EQ(ints.Dequeue(), 3);
    EXPECT_EQ(ints.Pop(), 1);
    EXPECT_TRUE(ints.CheckIfExists(2));
    EXPECT_FALSE(ints.CheckIfExists(3));
    ints.Clear();
    EXPECT_EQ(ints.Count(), 0);
    EXPECT_EQ(ints.Pop(), 0);
}

TEST(StackQueueTest, CheckIfExistsUsesTheRecordsOwnEquality) {
    StackQueue<std::shared_ptr<PopupParams>> q;
    q.Enqueue(std::make_shared<PopupParams>("Shop"));
    // A different object with another NavigationType still matches, since only the content type
    // counts here, and it is case-sensitive.
    EXPECT_TRUE(q.CheckIfExists(std::make_shared<PopupParams>("Shop", NavigationType::Stack)));
    EXPECT_FALSE(q.CheckIfExists(std::make_shared<PopupParams>("shop")));
    EXPECT_FALSE(q.CheckIfExists(nullptr));
}

TEST(PopupParamsTest, EqualityByContentTypeAndRunTimeClass) {
    PopupParams a("Shop"), sameType("Shop", NavigationType::Stack, true), other("Settings");
    AsyncPopupParams async("Shop");
    EXPECT_TRUE(a.Equals(&a));
    EXPECT_TRUE(a.Equals(&sameType));
    EXPECT_FALSE(a.Equals(&other));
    EXPECT_FALSE(a.Equals(static_cast<const PopupParams*>(nullptr)));
    // The static type of the argument picks the overload. The PopupParams one compares content
    // types only, so the async record is equal; the ContentParams one also compares the run-time
    // class, so it is not.
    EXPECT_TRUE(a.Equals(static_cast<const PopupParams*>(&async)));
    EXPECT_FALSE(a.Equals(static_cast<const ContentParams*>(&async)));
    EXPECT_TRUE(a.Equals(static_cast<const ContentParams*>(&sameType)));
    EXPECT_FALSE(a.Equals(static_cast<const ContentParams*>(nullptr)));
    // Records that compare equal must share a hash code, even though NavigationType and ForceShow
    // differ.
    EXPECT_EQ(a.GetHashCode(), sameType.GetHashCode());
    EXPECT_EQ(a.ToString(), "ZorbetNavigation::Models::PopupParams");
}

TEST(AsyncPopupParamsTest, LoadingOverlayDefaultsAndWrappedRecords) {
    EXPECT_EQ(AsyncPopupParams("X").LoadingOverlayContentType, "LoadingOverlay");
    EXPECT_EQ(AsyncPopupParams("X", 2, true, "").LoadingOverlayContentType, "LoadingOverlay");
    EXPECT_EQ(AsyncPopupParams("X", 2, true, "Spinner").LoadingOverlayContentType, "Spinner");
    AsyncPopupParams d("X");
    EXPECT_EQ(d.WaitTimeInSeconds, -1);
    EXPECT_TRUE(d.ShowLoadingOverlay);
    EXPECT_EQ(d.NavigationType, NavigationType::Queue);

    PopupParams plain("Shop", NavigationType::Stack, true);
    // Both callbacks are set so that finding them empty in the wrapped record proves they are not
    // carried over, unlike ContentType, NavigationType and ForceShow.
    plain.OpenCallback = [] {};
    plain.CloseCallback = [](bool) {};
    AsyncPopupParams wrapped(plain, 5);
    EXPECT_EQ(wrapped.ContentType, "Shop");
    EXPECT_EQ(wrapped.NavigationType, NavigationType::Stack);
    EXPECT_TRUE(wrapped.ForceShow);
    EXPECT_EQ(wrapped.WaitTimeInSeconds, 5);
    EXPECT_FALSE(wrapped.OpenCallback);
    EXPECT_FALSE(wrapped.CloseCallback);
    EXPECT_TRUE(wrapped.ShowLoadingOverlay);
}

class ResultParams : public PanelParams {
public:
    ResultParams() : PanelParams("GameOverPanel") {}
    int coins = 0;

protected:
    // Copies through the derived class's own copy constructor, which is what keeps coins and the
    // class when CreateShallowCopy is called.
    std::shared_ptr<PanelParams> CloneAsPanel() const override { return std::make_shared<ResultParams>(*this); }
};

TEST(PanelParamsTest, ShallowCopyKeepsTheDerivedClass) {
    auto r = std::make_shared<ResultParams>();
    r->coins = 7;
    auto copy = r->CreateShallowCopy();
    auto* asResult = dynamic_cast<ResultParams*>(copy.get());
    ASSERT_NE(asResult, nullptr);
    EXPECT_NE(copy.get(), r.get());
    EXPECT_EQ(asResult->coins, 7);
    EXPECT_EQ(LoadingOverlayParams(false).ContentType, "LoadingOverlay");
    EXPECT_FALSE(LoadingOverlayParams(false).AnimationEnabled);
}

}  // namespace
