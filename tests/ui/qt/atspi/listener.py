#!/usr/bin/python3
# Listens on the accessibility bus as a screen reader does and prints each
# change of an accessible name, one a line, tab-separated: the event, the
# role of the object it came from, the names of the labels that name that
# object, and its name as the object gives it when asked. Prints "ready" once
# the registry knows what it listens for.
import sys

import pyatspi


def labels(accessible):
    named_by = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for k in range(relation.getNTargets()):
                named_by.append(relation.getTarget(k).name)
    return ",".join(named_by)


def heard(event):
    try:
        source = event.source
        fields = [event.type, source.getRoleName(), labels(source), source.name]
    except Exception as error:  # the object may be gone by the time it is asked
        fields = [event.type, "?", "?", str(error)]
    print("\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields),
          flush=True)


pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
print("ready", flush=True)
pyatspi.Registry.start()
