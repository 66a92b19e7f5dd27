/*
 * Decides whether an update address may go to the desktop, and hands it on. The core's trust check
 * runs first, then Qt's strict parse of the same text, and openUpdateLink() passes to the link
 * opener only what both accept.
 */
#include "app/shell/UpdateLinkOpener.h"

#include <optional>
#include <string>
#include <utility>

#include <QString>
#include <QUrl>

#include "ScourletCore/updateawareness/DesktopReleasePayload.h"

namespace scourlet::app {

namespace {

QUrl toUrl(std::string_view url) {
    return QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                QUrl::StrictMode);
}

}  // namespace

bool isOpenableUpdateLink(std::string_view url, std::string_view makerHost) {
    if (url.empty() || !DesktopReleasePayload::isTrustedAddress(std::string(url), makerHost)) {
        return false;
    }
    // What the desktop is handed is Qt's reading of the text; it must agree.
    const QUrl parsed = toUrl(url);
    // port() is -1 only when the address names no port, so even an explicit 443 is refused.
    return parsed.isValid() && parsed.scheme() == QStringLiteral("https") &&
           parsed.host(QUrl::FullyEncoded) ==
               QString::fromUtf8(makerHost.data(), static_cast<qsizetype>(makerHost.size())) &&
           parsed.userInfo().isEmpty() && parsed.port() == -1;
}

void openUpdateLink(std::string_view url, LinkOpened done, std::string_view makerHost,
                    const LinkOpener& open) {
    if (!isOpenableUpdateLink(url, makerHost)) {
        // For a refused address, done is called before returning, and open is never called.
        done(false);
        return;
    }
    open(toUrl(url), std::move(done));
}

}  // namespace scourlet::app
