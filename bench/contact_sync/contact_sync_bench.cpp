// One contact pass (SyncAddrBook) between an Outlook contact folder of the store and a CardDAV
// address book, for compare_with_vdirsyncer.py; see bench/sync_pass_run.h for the commands.

#include "bench/sync_pass_run.h"
#include "carddav/addressbook.h"
#include "carddav/contact.h"
#include "sync/contact_mapping.h"

int main(int argc, char** argv) {
  using namespace qb;
  return bench::RunSyncBench(
      argc, argv,
      {.Folder = olFolderContacts,
       .Fill =
           [](const std::string& Text, TMsgStore& Store, TFolder& Folder) {
             TCDContact contact(nullptr);
             contact.SetvCard(Text);
             CopyCDContactToContact(contact, Store, Folder.Folder(), nullptr);
           },
       .Sync = [](const std::string& URL, const std::string& User, const std::string& Password, TOnLog Hook,
                  TFolder& Folder, TStringList& State, TSyncStatus& Status) {
         TCDAddressbook addrBook;
         addrBook.SetBaseURL(URL);
         addrBook.SetUserName(User);
         addrBook.SetPassword(Password);
         addrBook.OnLog = std::move(Hook);
         addrBook.OnRequestLogged = bench::TRequestCount::FlushHook();
         return SyncAddrBook(addrBook, Folder, State, Status);
       }});
}
