// The "Status" pane: the last Command Guard warning and the last cleaned link,
// or a placeholder for each. The second section is titled "Link Needs Action"
// while a share link waits for resolution, "Last Cleaned Link" otherwise; its
// title follows the pending flag alone and its content the result alone.
// A section is rebuilt only when what it shows changed: a selection in it,
// and the time a long command takes to lay out, are kept otherwise. While the
// last share-link resolution failed, the second section opens with a line
// giving the whole reason ("Resolution failed: ..."), which the tray menu can
// only show cut short; it changes in place.
//
//   pane->showStatus({monitor.lastCommandRisk(), monitor.lastCleanedResult(),
//               monitor.hasPendingShareLinkResolution()});
//   pane->showResolutionFailure(monitor.shareLinkResolutionError());
#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "ScourletCore/clipboard/CommandRiskResult.h"
#include "ScourletCore/rules/CleanResult.h"
#include "app/settings/LastCleanDetailSection.h"

class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace scourlet::app {

class StatusPane final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<CommandRiskResult> commandRisk;
        std::optional<CleanResult> lastCleanedResult;
        bool pendingShareResolution = false;

        bool operator==(const Inputs&) const = default;
    };

    explicit StatusPane(LastCleanDetailSection::CopyText copy, QWidget* parent = nullptr);

    void showStatus(const Inputs& inputs);
    // The reason the last share-link resolution failed; nothing once it did not.
    void showResolutionFailure(const std::optional<std::string>& reason);

private:
    void showWarning(const std::optional<CommandRiskResult>& commandRisk);
    void showClean(const std::optional<CleanResult>& result, bool pendingShareResolution);

    LastCleanDetailSection::CopyText copy_;
    std::optional<Inputs> shown_;
    QGroupBox* warningBox_ = nullptr;
    QGroupBox* cleanBox_ = nullptr;
    QWidget* warningContent_ = nullptr;
    QWidget* cleanContent_ = nullptr;
    QLabel* resolutionFailed_ = nullptr;
};

}  // namespace scourlet::app
