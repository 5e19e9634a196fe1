// One run of a script (the console's Run, one call from another program) as one step of Undo. A run that
// fails is taken back whole, so no half-applied change stays. Made on the stack around the run; the
// context's thread only.
//
//     ScriptUndoStep step(context, tr("Run Script"));
//     step.finish(engine.evaluateScript(text, &outcome), outcome == Outcome::Completed);
#pragma once

#include <QString>

class ManagedObjectContext;
class UndoManager;

class ScriptUndoStep
{
public:
    ScriptUndoStep(ManagedObjectContext &context, const QString &actionName);
    // A step never finished (the run threw past it) is taken back.
    ~ScriptUndoStep();
    ScriptUndoStep(const ScriptUndoStep &) = delete;
    ScriptUndoStep &operator=(const ScriptUndoStep &) = delete;

    // Closes the step; when the run failed, undoes what it changed.
    void finish(bool succeeded);

private:
    UndoManager *m_undo = nullptr;
    int m_stepsBefore = 0;
    bool m_finished = false;
};
