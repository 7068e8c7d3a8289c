// The end-to-end fetch of one address book as a synchronisation starts it: the entity-tag
// listing (LoadContactsETags), then every contact in parallel multiget requests (MultiGet with
// at most 10 workers of 50 contacts each, as the synchronisation calls it, unless told
// otherwise). Prints the number of contacts and the times; the exit status is 1 when not every
// listed contact arrived. compare_with_vdirsyncer.py runs it beside vdirsyncer on the same
// address book.
//
//   bench_vcard_fetch ADDRESS-BOOK-URL USER PASSWORD [MAX-THREADS ITEMS-IN-THREAD]

#include <cstdio>

#include "bench/dav_fetch_run.h"
#include "carddav/addressbook.h"
#include "carddav/contact.h"

int main(int argc, char** argv) {
  const auto args =
      qb::bench::ParseFetchArgs(argc, argv, "ADDRESS-BOOK-URL USER PASSWORD [MAX-THREADS ITEMS-IN-THREAD]", false);
  if (!args) return 2;
  return qb::bench::RunFetch([&](qb::bench::FetchClock& clock) {
    qb::TCDAddressbook book;
    book.SetBaseURL(args->URL);
    book.SetUserName(args->Credentials->first);
    book.SetPassword(args->Credentials->second);
    clock.Start();
    book.LoadContactsETags();
    clock.Listed();
    for (int i = 0; i < book.ContactCount(); ++i) book.GetContact(i)->SetGetOnNextMultiget(true);
    book.MultiGet(args->MaxThreads, args->ItemsInThread);
    clock.Fetched();
    int loaded = 0;
    for (int i = 0; i < book.ContactCount(); ++i) loaded += book.GetContact(i)->Loaded() ? 1 : 0;
    std::printf("contacts %d loaded %d %s\n", book.ContactCount(), loaded, clock.Times(book.ContactCount()).c_str());
    return loaded == book.ContactCount() ? 0 : 1;
  });
}
