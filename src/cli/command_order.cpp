/*
 * Starts, ends or shows the station's work order, which lives in a file in the station folder
 * rather than in this process. The first operand picks the action, and all three answer through
 * the same report builder. Starting and ending need the engineer's sign-in and leave a line in the
 * log; showing the order needs neither.
 */
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/engineer_commands.h"
#include "production/work_order.h"

namespace cli {
namespace {

Report orderReport(const std::optional<production::WorkOrder>& order, const std::string& line) {
    Report report;
    report.line = line;
    if (order) {
        report.fields.add("order", order->number)
            .add("model", order->model)
            .add("current", order->current)
            .add("quantity", std::int64_t{order->quantity})
            .add("done", std::int64_t{order->done()})
            .add("remaining", std::int64_t{order->remaining()})
            .add("started", order->started);
    } else {
        // The field stays, empty, so a reader of the report can tell that no order runs without
        // looking for a missing key.
        report.fields.add("order", "");
    }
    return report;
}

Report startOrder(Session& session, const production::WorkOrderFile& file) {
    const std::vector<std::string>& operands = session.invocation().operands;
    production::WorkOrder order;
    // Operand 0 is the action word, so the order begins at 1: "start 1001 M1 16A 50" gives number
    // 1001, model M1, current 16A and, further down, quantity 50.
    order.number = operands[1];
    order.model = operands[2];
    order.current = operands[3];
    session.checked([&] {
        if (const std::string problem = production::newOrderNumberProblem(order.number);
            !problem.empty()) {
            throw UsageError(problem);
        }
        requireModel(session.folder().settings(), order.model);
        requireCurrent(session.folder().settings(), order.model, order.current);
        const std::optional<int> quantity = production::parseQuantity(operands[4]);
        if (!quantity) {
            throw UsageError("the quantity " + named(operands[4]) + " is not a whole number 1 to " +
                             std::to_string(production::kMaxQuantity));
        }
        order.quantity = *quantity;
    });
    // Asked only once every operand has passed its check, so a mistyped model or quantity ends the
    // command before anyone is asked for a password.
    requireEngineer(session, "start a work order");
    try {
        file.start(order);
    } catch (const production::WorkOrderError& error) {
        session.folder().log(std::string("Error : ") + error.what());
        throw UsageError(error.what());
    }
    session.folder().log("Order Start : " + order.number + ",Model=" + order.model + ",Current=" +
                         order.current + ",Quantity=" + std::to_string(order.quantity));
    const std::optional<production::WorkOrder> started = file.load();
    return orderReport(started, production::orderLine(*started));
}

Report endOrder(Session& session, const production::WorkOrderFile& file) {
    // Comes before the file is touched, so on a guarded station the password is needed even when
    // no order turns out to run.
    requireEngineer(session, "end the work order");
    const std::optional<production::WorkOrder> ended = file.end();
    if (!ended) {
        return orderReport(std::nullopt, "No work order runs");
    }
    // An order without a number stands for a file that could not be read: it is gone now, but
    // there are no figures to report, hence the empty order.
    if (ended->number.empty()) {
        session.folder().log("Order End : unreadable order file removed");
        return orderReport(std::nullopt, "The unreadable work order file was removed");
    }
    session.folder().log("Order End : " + ended->number + ",Done=" + std::to_string(ended->done()) +
                         " of " + std::to_string(ended->quantity));
    Report report =
        orderReport(ended, "Order " + ended->number + " ended, " + std::to_string(ended->done()) +
                               " of " + std::to_string(ended->quantity) + " done");
    return report;
}

}  // namespace

Report workOrder(Session& session) {
    const production::WorkOrderFile file(session.folder().stationDirectory());
    const std::string& action = session.invocation().operands[0];
    if (action == "start") {
        return startOrder(session, file);
    }
    if (action == "end") {
        return endOrder(session, file);
    }
    // Any word other than start and end shows the order and changes nothing.
    const std::optional<production::WorkOrder> order = file.load();
    return orderReport(order, order ? production::orderLine(*order) : "No work order runs");
}

}  // namespace cli
