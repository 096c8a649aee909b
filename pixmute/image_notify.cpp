/*
 * Looks the window up by title and class for each notification, so no endpoint is kept between
 * calls.
 */
#include "image_notify.h"

#include "zelvo/message_endpoint.h"

namespace zelvo::pixmute {

bool NotifySearchWindow(zelvo::WPARAM what) {
    const auto window = zelvo::FindEndpoint(kSearchWindowTitle, kDialogClass);
    if (!window) return false;
    return zelvo::EndpointPost(*window, WM_IMAGE_NOTIFY, what, 0);
}

}  // namespace zelvo::pixmute
