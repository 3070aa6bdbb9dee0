/// libcurl easy handles set up the way every GET of the program wants them.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace tolvane::http {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

/// A handle for a GET of `url` that follows up to 10 redirects and never raises signals;
/// null when libcurl cannot make one. Initialises libcurl once per process.
CurlHandle new_get_handle(const char* url);

}  // namespace tolvane::http
