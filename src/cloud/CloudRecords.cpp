/*
 * Spells a subscription plan as the word the service takes.
 */
#include "CloudRecords.h"

namespace quillby {

QString planText(CloudPlan plan) {
    return plan == CloudPlan::monthly ? QStringLiteral("monthly") : QStringLiteral("yearly");
}

} // namespace quillby
