/*
 * Gives the result repositories their concrete element, a new TResult.
 */
#include "Model/Lists/uResults.h"

#include "Model/Objects/uResult.h"

std::shared_ptr<IResult> TResultsBase::CreateResult() { return std::make_shared<TResult>(); }
