/*
 * Runs a step plan straight through on the controller port, each step sent and answered in turn;
 * the first failure ends the list, and the plan's finish sees whatever answers came back.
 */
#include "drivers/usb/usb_steps.h"

namespace usb {

StepAnswers run_steps(core::ControllerPort& port, std::span<const RequestStep> steps) {
  StepAnswers answers;
  for (const RequestStep& step : steps) {
    switch (step.kind) {
      case RequestStep::Kind::Command:
        answers.ok = port.command(core::Command{step.id, {}, 0, step.time_limit_ms});
        break;
      case RequestStep::Kind::ReadRecord:
        // A record of another id answers some other question.
        if (auto r = port.get_record(step.id); r && r->id == step.id) answers.records.push_back(std::move(*r));
        else answers.ok = false;
        break;
      case RequestStep::Kind::WriteRecord:
        answers.ok = port.put_record(step.record);
        break;
    }
    // Breaking here leaves the later steps unsent, so finish sees ok false and only the records
    // read before the failure.
    if (!answers.ok) break;
  }
  return answers;
}

core::RequestOutcome run_now(core::ControllerPort* port, const StepPlan& plan) {
  // Without a port the plan still finishes, with ok false and no records.
  const StepAnswers answers = port ? run_steps(*port, plan.steps) : StepAnswers{false, {}};
  return plan.finish(answers);
}

core::RequestOutcome run_now(core::ControllerPort* port, const Served& served) {
  if (const auto* plan = std::get_if<StepPlan>(&served)) return run_now(port, *plan);
  return std::get<core::RequestOutcome>(served);
}

}  // namespace usb
