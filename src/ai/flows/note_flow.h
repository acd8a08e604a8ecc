#pragma once

#include "ai/model/llm_message.h"
#include "ai/registry/flow_registry.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tarnu {

// The flow of the intent "note".
QCoro::Task<QString> dispatchNote(QList<LlmMessage> messages, OrderedJsonObject params);
QCoro::Task<QString> runNoteCreate(QList<LlmMessage> messages);
QString runRecentNotes();
QString runNoteGroups();
QCoro::Task<QString> runCreateNoteGroup(QList<LlmMessage> messages);

// Goes on with a note that waits for its group.
class NoteResumeStrategy : public ResumeStrategy
{
public:
    QCoro::Task<QString> resume(QString userInput, OrderedJsonObject state) override;
};

} // namespace tarnu
