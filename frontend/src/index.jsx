import { render } from "solid-js/web";
import { DiagnosticApp } from "./app/DiagnosticApp";
import { cycleFocusThroughThePage } from "./app/focusCycle";
import "./index.css";

cycleFocusThroughThePage();
render(() => <DiagnosticApp />, document.getElementById("root"));
