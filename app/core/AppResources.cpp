/*
 * Hands out the folder path compiled in through TALVO_APP_RESOURCES_DIR.
 */
#include "app/core/AppResources.h"

const char* talvoAppResourcesDir() { return TALVO_APP_RESOURCES_DIR; }
