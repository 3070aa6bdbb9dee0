/** The latest progress message of the run. */
export function ProgressLine(props) {
  return <p class="text-muted-foreground">{props.message}</p>;
}
