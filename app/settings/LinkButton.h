// A link in a pane ("How we classify tracking", "Release Notes"): its title
// in plain text, in the link colour and underlined, with a pointing hand. It
// is a focus stop; a click, Enter, Space and the accessibility press action
// open it. Assistive technology reads it as a link named by its title, with
// its address as the description.
//
// The link is opened by its opener, openLink() unless another was set (a
// test's recorder, or a view that checks the address first). When the opener
// answers that nothing opened it, a line right after the link (an alert to
// assistive technology) says so and what opening links needs; the next open
// that succeeds takes it away.
//
//   auto* link = new LinkButton(QStringLiteral("What is Redlib?"), QUrl(url), this);
//
// Main thread only.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/platform/LinkOpener.h"

class QLabel;

namespace scourlet::app {

class LinkButton final : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, QUrl url, QWidget* parent = nullptr);

    // The text shown and read: never markup, and no "&" marks a shortcut.
    const QString& title() const { return title_; }
    const QUrl& url() const { return url_; }
    void setUrl(QUrl url) { url_ = std::move(url); }
    void setOpener(LinkOpener opener) { opener_ = std::move(opener); }

    static constexpr const char* kNotOpenedText =
        "Link not opened: nothing could open it. Opening links needs xdg-open (xdg-utils) and "
        "a browser.";

    // Hands the link to the opener (without an opener: not opened).
    void open();

    // The line saying the link was not opened, while it is shown; else null.
    QLabel* notOpenedLine() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The opener's answer for the last open().
    void opened(bool opened);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString title_;
    QUrl url_;
    void showOpened(bool opened);

    LinkOpener opener_ = openLink;
    QPointer<QLabel> notOpened_;
};

}  // namespace scourlet::app
