#include "app/AppController.h"

namespace vantrel::app {

} // namespace vantrel::app
