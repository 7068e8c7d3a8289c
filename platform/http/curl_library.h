#pragma once
// libcurl, loaded when first needed rather than with the program: it and the thirty libraries it
// brings take a good part of a short run's start to load. A program that will send requests calls
// LoadCurlInBackground() early and spends that time on its own start meanwhile; the first
// request waits only for what is left of the load.

#include <curl/curl.h>

namespace qb::http {

// The library's functions this program calls.
struct TCurl {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
};

// Starts loading the library, and initialising it, on a thread of its own; at most once.
void LoadCurlInBackground();
// Waits for a load under way; at once when there is none. Whoever started one calls this before
// it ends, or before the process does: the load must not meet the library's or the process's end.
void FinishLoadingCurl();

// The library, loaded and initialised; waits for a load under way, or loads it. Raises
// EIdException when it cannot be loaded, at every call.
const TCurl& Curl();

}  // namespace qb::http
