#include "http/curl_handle.hpp"

#include <mutex>

namespace tolvane::http {

CurlHandle new_get_handle(const char* url) {
    static std::once_flag library_ready;
    std::call_once(library_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CurlHandle handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        return handle;
    curl_easy_setopt(handle.get(), CURLOPT_URL, url);
    curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 10L);
    // Time limits must not use SIGALRM in a threaded program.
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    // On a time-out, leave a name lookup that hangs (the system resolver waiting on a
    // configuration file that never ends) to its thread instead of joining it in clean-up, so
    // time limits hold whatever the resolver does.
    curl_easy_setopt(handle.get(), CURLOPT_QUICK_EXIT, 1L);
    return handle;
}

}  // namespace tolvane::http
