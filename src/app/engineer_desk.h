#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/engineer_password.h"
#include "production/work_order.h"
#include "reader/outcome.h"

class QLabel;
class QWidget;

namespace app {

// The line engineer's part of the window: the sign-in ([SYSTEM] EngineerPassword=), the work
// order in the station folder and its panel (object name OrderPanel), and a small dialog
// (Ctrl+E, EngineerShortcut) to sign in and out and to start and end an order. Without the key
// nobody signs in and every guarded action is allowed, as the tool always was.
class EngineerDesk : public QObject {
    Q_OBJECT
public:
    struct Surroundings {
        std::function<void(const std::string& line)> log;
        // The lists may change or not: the order, the sign-in or its end changed that.
        std::function<void()> holdChanged;
        // An order runs: its model and current shown in the lists; false when the lists do not
        // have them (the settings changed).
        std::function<bool(const std::string& model, const std::string& current)> showOrder;
        // The lists' selection, for a new order.
        std::function<std::string()> model;
        std::function<std::string()> current;
        // Runs a control's handler through the window's error boundary.
        std::function<void(const std::function<void()>&)> guarded;
        // A handler or a device's write runs: the lists are not changed under it.
        std::function<bool()> working;
    };

    EngineerDesk(QWidget& window, config::EngineerSettings settings,
                 const std::string& stationDirectory, Surroundings surroundings,
                 config::EngineerSignIn::Clock clock = std::chrono::steady_clock::now);
    ~EngineerDesk() override;

    bool required() const { return signIn_.required(); }
    // Signed in now (an idle sign-in ends here, and is logged).
    bool signedIn();
    // The password against the key; every try logged. Throws config::PasswordSettingError when
    // the key holds no usable hash.
    bool signIn(const std::string& password);
    void signOut();
    // A guarded action (`action` as the log names it): allowed without the key or while signed in
    // (the idle time starts again), otherwise refused and logged.
    bool allows(const std::string& action);

    // Starts an order with the lists' model and current; throws std::runtime_error saying why
    // not (not signed in, a wrong number or quantity, an order running).
    void startOrder(const std::string& number, const std::string& quantity);
    // Ends the running order; throws std::runtime_error when not allowed.
    void endOrder();

    // The order as last read on the window's thread.
    const std::optional<production::WorkOrder>& order() const { return order_; }
    bool holdsLists();
    // Reads the order file again and shows it.
    void refresh();

    // Any thread: why the next device, with this model and current, must not be written (the
    // order complete, its file unreadable, the order's model or current another); empty writes
    // it.
    std::string holdBack(const std::string& model, const std::string& current) const;
    // Any thread: the running order held for one device (null without one); throws
    // production::WorkOrderError when another program holds it too long.
    std::shared_ptr<void> holdOrder() const;
    // Any thread: counts a passed device in the order; what went wrong, for the log.
    std::string countPassed(const reader::Outcome& outcome) const;
    // Any thread: the running order's number; empty without one (or with an unreadable one,
    // which holdBack refuses).
    std::string orderNumber() const;

    void openDialog();
    QLabel* panel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The order file's size and time of writing; none without a file.
    using Stamp = std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>>;
    Stamp orderStamp() const;
    void place();
    // The panel's text in its width (see text_).
    void fitText();
    // Production mode's band, or null in the original window.
    const QWidget* productionBand() const;
    void show(const std::optional<production::WorkOrder>& order, const std::string& problem);

    QWidget& window_;
    config::EngineerSignIn signIn_;
    production::WorkOrderFile file_;
    Surroundings around_;
    std::optional<production::WorkOrder> order_;
    QLabel* panel_;
    QString text_;  // what the panel says, before it is fitted into its width
    bool panelShown_ = false;
    Stamp stamp_;  // the order file as refresh() last read it
    // The order's model or current is not in the lists: no device is written.
    std::atomic<bool> unlisted_{false};
};

}  // namespace app
