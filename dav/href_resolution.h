#pragma once
// The hrefs of a server's answers as URLs: resolving them against the URL that answered, telling
// whether two of them name one resource, and placing a listed href in its collection.
//
// Every href the clients keep (principal, home sets, collections, listed and fetched resources)
// is resolved once, as it is read, and from then on sent back exactly as resolved: in multiget
// bodies and as the URL of its PUT or DELETE.

#include <string>
#include <string_view>

namespace qb {

// HRef resolved against BaseURL, the URL whose request got the answer (after its redirects), as
// RFC 3986 section 5.2 resolves a reference: a full URL stays on its own server, "//host/x"
// takes BaseURL's scheme, "/x" its server, anything else is merged with BaseURL's folder
// ("a.ics", "./a.ics", "../x/"); "." and ".." segments are removed (also written "%2E").
// Escapes are kept as the server wrote them; what a request URL cannot carry literally is
// escaped: "?" and "#" (servers list resource names holding them unescaped, and a DAV href names
// a resource, never a query), blanks and control characters. Surrounding blanks are dropped; an
// href of another scheme than http or https ("mailto:jo@x") comes back as it is.
std::string ResolveHRef(std::string_view HRef, std::string_view BaseURL);

// What decides whether two hrefs of the resources of one collection name one resource: their
// paths, escapes undone except those of "/", "?", "#" and "%" (a server may list "e%31.ics" and
// answer for "e1.ics"). The server is left aside: every resource of a collection is addressed on
// the collection's server (PlaceInCollection), whether its href names it or not. Not a URL to
// send.
std::string HRefKey(std::string_view URL);

// The path of a resolved href: what names the resource on its collection's server, to which
// the request that names it goes (a multiget body). An href without a server is returned whole.
std::string HRefPath(std::string_view URL);

// Where a listed href lies, seen from the collection at CollectionURL (the URL that answered
// the listing, taken as a folder whether or not it ends with "/").
enum class THRefPlace {
  hpCollection,  // the collection itself, or a collection anywhere (its path ends with "/")
  hpMember,      // a resource directly inside the collection
  hpOutside,     // a resource anywhere else
};

struct TPlacedHRef {
  THRefPlace Place;
  // The resolved href; a member is given the collection's scheme, host and port.
  std::string URL;
};

// Places HRef (resolved against the collection's folder). A full URL on another host but with
// the collection's scheme and port counts where its path lies: a server may name itself by
// another of its names ("localhost" for 127.0.0.1) and no request ever goes to that name, since
// a member is addressed through the collection's own host. A full URL with another scheme or
// port lies outside.
TPlacedHRef PlaceInCollection(std::string_view HRef, std::string_view CollectionURL);

}  // namespace qb
