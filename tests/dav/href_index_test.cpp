/*
 * Checks THRefIndex against a plain linear search of the list it indexes. The fixture keeps the
 * list and the index in step: it reports each append through Appended, each href change through
 * HRefChanged with the old href, and each removal through Invalidate after the list changes. The
 * suite runs once with pkFirst and once with pkLast. In both runs, Find must return the entry that
 * a search from the front or from the back would find, including when hrefs repeat.
 */
#include "dav/href_index.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// The smallest entry the index accepts, since the index only reads it through HRef.
struct TEntry {
  std::string Ref;
  const std::string& HRef() const { return Ref; }
};

using TIndex = THRefIndex<TEntry>;

class HRefIndexTest : public ::testing::TestWithParam<TIndex::TPick> {
 protected:
  TEntry* Append(const std::string& href) {
    TEntry* entry = list_.emplace_back(std::make_unique<TEntry>(TEntry{href})).get();
    index_.Appended(*entry);
    return entry;
  }
  void Change(TEntry* entry, const std::string& href) {
    // The old href is handed over so that the index can drop what it recorded under that href.
    std::string old = std::exchange(entry->Ref, href);
    index_.HRefChanged(*entry, old);
  }
  // What a search of the list from its front or its back finds.
  TEntry* Searched(const std::string& href) const {
    TEntry* found = nullptr;
    for (const auto& entry : list_)
      if (entry->Ref == href && (!found || GetParam() == TIndex::TPick::pkLast)) found = entry.get();
    return found;
  }
  void ExpectLikeASearch(std::initializer_list<const char*> hrefs) {
    for (const char* href : hrefs) EXPECT_EQ(index_.Find(list_, href), Searched(href)) << href;
  }

  TIndex::TList list_;
  TIndex index_{GetParam()};
};

TEST_P(HRefIndexTest, FindsWhatASearchOfTheListFindsThroughAppendsChangesAndRemovals) {
  TEntry* a = Append("/c/a.ics");
  Append("/c/b.ics");
  ExpectLikeASearch({"/c/a.ics", "/c/b.ics", "/c/x.ics"});
  Append("/c/a.ics");  // a second entry with one href
  ExpectLikeASearch({"/c/a.ics", "/c/b.ics"});
  Change(a, "/c/moved.ics");
  ExpectLikeASearch({"/c/a.ics", "/c/moved.ics"});
  TEntry* late = Append("/c/late.ics");
  Change(late, "/c/b.ics");  // now shares the href of an earlier entry
  ExpectLikeASearch({"/c/b.ics", "/c/late.ics", "/c/moved.ics"});
  list_.erase(list_.begin() + 1);
  index_.Invalidate();
  ExpectLikeASearch({"/c/a.ics", "/c/b.ics", "/c/moved.ics"});
  // An entry in no list is none of the index's business.
  TEntry stray{"/c/stray.ics"};
  Change(&stray, "/c/elsewhere.ics");
  ExpectLikeASearch({"/c/stray.ics", "/c/elsewhere.ics", "/c/a.ics"});
  list_.clear();
  index_.Invalidate();
  ExpectLikeASearch({"/c/a.ics"});
}

INSTANTIATE_TEST_SUITE_P(, HRefIndexTest, ::testing::Values(TIndex::TPick::pkFirst, TIndex::TPick::pkLast),
                         [](const auto& info) { return info.param == TIndex::TPick::pkFirst ? "First" : "Last"; });

}  // namespace
}  // namespace qb
